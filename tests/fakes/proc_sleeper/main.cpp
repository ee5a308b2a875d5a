// Waits until a signal ends it. Copies of this program stand in for the encoder when a test
// needs a process with a given executable name.
#include <unistd.h>

int main()
{
    for (;;)
        pause();
}
