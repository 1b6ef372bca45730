// Placeholder so the interpreter library exists before its first module.
namespace ombrix {
void interpLinkAnchor() {}
}
