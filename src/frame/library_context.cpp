/*
 * Defines the single LibraryContext object, reached through Context, and the exported capture
 * count.
 */
#include "frame/library_context.h"

#include "zr6050ext/zr6050ext.h"

int g_captureCnt = 0;

namespace zr6050ext {
namespace {
LibraryContext g_context;
}  // namespace

LibraryContext& Context() { return g_context; }

}  // namespace zr6050ext
