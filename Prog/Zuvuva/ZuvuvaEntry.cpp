// The client program's process entry.
#include "Im/ZuvuvaMain.h"
#include "UiWin32/Win32Entry.h"

int main(int argc, char** argv)
{
    return Win32Main(argc, argv, ZamtaMainWords);
}
