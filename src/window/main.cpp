#include <cstdio>

// The window arrives with the workspace window; until then the program only
// says so.
int main()
{
    std::puts("Quillmark: the workspace window is not built yet; the storage core and its tests are.");
    return 0;
}
