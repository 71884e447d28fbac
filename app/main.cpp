// Tarnwick: the process entry. No command-line arguments.
#include "app/program.h"
#include "core/platform/platform.h"

int main(int argc, char** argv)
{
    // Before any thread: a reader of standard error that goes away (a pipe
    // into tee, closed) must not end the program with the notes sounding.
    Tarnwick::Platform::GuardStandardStreams();
    // Started again to show an error box: that is all this process does.
    Tarnwick::Platform::ServeErrorBoxes(argc, argv);
    return RunProgram();
}
