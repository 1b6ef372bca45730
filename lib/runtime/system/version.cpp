// The compiler id that program images and build caches key on.
namespace ombrix {
extern const char kCompilerId[] = "ombrix-0.1.0";
}
