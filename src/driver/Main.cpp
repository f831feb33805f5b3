#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "driver/CommandLine.h"

namespace {

// A standard stream that the caller closed would be taken by the first file
// the run opens, and messages or font bytes would go into it: such a stream
// is opened on /dev/null.
void OpenClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

// A run ended by a signal leaves no temporary output file behind; the
// signal then ends the process as it would have.
void EndBySignal(int signal) {
    RemoveTemporaryOutputs();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void RemoveTemporariesOnSignals() {
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ}) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = EndBySignal;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

}   // namespace

int main(int argc, char** argv) {
    OpenClosedStandardStreams();
    RemoveTemporariesOnSignals();
    return GlyphcutRun(argc, argv);
}
