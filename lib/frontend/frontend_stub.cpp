// Placeholder so the front-end library exists before its first module.
namespace ombrix {
void frontendLinkAnchor() {}
}
