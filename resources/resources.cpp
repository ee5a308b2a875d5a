// The resources of this library are compiled in by qt_add_resources; this unit only gives the
// static library a body of its own.
namespace movarin_resources {
int anchor = 0;
}
