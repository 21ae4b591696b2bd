#pragma once
// A program run as a child process: standard input from /dev/null, standard
// output and error on pipes (or error on a terminal, for what a program shows
// only to people), read line by line or whole. Every wait is
// bounded (poll on the pipes and on a pidfd); nothing sleeps. A child that
// still runs when the object goes is killed.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

class ChildProcess {
public:
    enum Stream { Out = 0, Err = 1 };

    // `program` is a path (no search on PATH); `workDir`, when given, is the
    // child's working directory. With `errOnTerminal` standard error is a
    // pseudo-terminal of 100 columns that passes bytes as written (no CR
    // added before LF).
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::string& workDir = {}, bool errOnTerminal = false) {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        if (errOnTerminal) {
            winsize size{};
            size.ws_row = 40;
            size.ws_col = 100;
            if (::openpty(&err[0], &err[1], nullptr, nullptr, &size) != 0) {
                ::close(out[0]);
                ::close(out[1]);
                throw std::runtime_error("openpty failed");
            }
            termios mode{};
            ::tcgetattr(err[1], &mode);
            mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
            ::tcsetattr(err[1], TCSANOW, &mode);
            ::fcntl(err[0], F_SETFD, FD_CLOEXEC);
            ::fcntl(err[1], F_SETFD, FD_CLOEXEC);
        } else if (pipe2(err, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Nothing the child reads may come from the terminal running the tests.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        // glibc 2.36 has the chdir action under its _np name.
        if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        fds_[Out] = out[0];
        fds_[Err] = err[0];
        if (rc != 0) {
            pid_ = -1;
            closeAll();
            throw std::runtime_error("cannot start " + program);
        }
        pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    }
    ~ChildProcess() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            int ignored = 0;
            ::waitpid(pid_, &ignored, 0);
        }
        closeAll();
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Runs the program to its end. `status` is empty when it still ran at
    // the bound; it is killed then.
    struct Outcome {
        std::optional<int> status;
        std::string out, err;
    };
    static Outcome run(const std::string& program, const std::vector<std::string>& args,
                       const std::string& workDir = {},
                       std::chrono::milliseconds bound = std::chrono::seconds(60), bool errOnTerminal = false) {
        ChildProcess child(program, args, workDir, errOnTerminal);
        Outcome o;
        o.status = child.wait(bound);
        o.out = child.text(Out);
        o.err = child.text(Err);
        return o;
    }

    // The next line of the stream, or nullopt at its end or after the bound.
    std::optional<std::string> readLine(Stream s, std::chrono::milliseconds bound) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            const auto nl = buffered_[s].find('\n');
            if (nl != std::string::npos) {
                std::string line = buffered_[s].substr(0, nl);
                buffered_[s].erase(0, nl + 1);
                read_[s] += line + "\n";
                return line;
            }
            if (!fill(s, deadline)) return std::nullopt;
        }
    }

    // Reads lines of the stream until one contains `text`; false at its end
    // or after the bound.
    bool waitForLine(Stream s, const std::string& text, std::chrono::milliseconds bound) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            const auto line = readLine(s, left(deadline));
            if (!line) return false;
            if (line->find(text) != std::string::npos) return true;
        }
    }

    // Only while the child has not been reaped: its pid may be reused after.
    void signal(int sig) const {
        if (pid_ > 0 && !status_) ::kill(pid_, sig);
    }

    // The exit status (128 + signal for a signal), or nullopt while it still
    // runs at the bound. Keeps what both streams carry on the way.
    std::optional<int> wait(std::chrono::milliseconds bound) {
        if (status_) return status_;
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            int raw = 0;
            if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
                drain(Out);
                drain(Err);
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                return status_;
            }
            const auto rest = left(deadline);
            if (rest.count() <= 0) return std::nullopt;
            // Woken by the child's end or by output (which is kept). A stream
            // at its end is left out, or poll would return at once again and
            // again. The cap matters only where there is no pidfd.
            pollfd p[3] = {{pidfd_, POLLIN, 0},
                           {eof_[Out] ? -1 : fds_[Out], POLLIN, 0},
                           {eof_[Err] ? -1 : fds_[Err], POLLIN, 0}};
            if (::poll(p, 3, static_cast<int>(std::min<long long>(rest.count(), 1000))) > 0) {
                if (p[1].revents) readSome(Out);
                if (p[2].revents) readSome(Err);
            }
        }
    }

    // Everything the stream carried so far: the lines read plus what is buffered.
    std::string text(Stream s) const { return read_[s] + buffered_[s]; }

private:
    static std::chrono::milliseconds left(std::chrono::steady_clock::time_point deadline) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                     std::chrono::steady_clock::now());
    }
    bool readSome(Stream s) {
        if (eof_[s]) return false;
        char buf[4096];
        const ssize_t n = ::read(fds_[s], buf, sizeof buf);
        if (n <= 0) {
            eof_[s] = true;
            return false;
        }
        buffered_[s].append(buf, static_cast<std::size_t>(n));
        return true;
    }
    // Reads once what arrives before the deadline; false at the stream's end or the deadline.
    bool fill(Stream s, std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            if (eof_[s]) return false;
            const auto rest = left(deadline);
            if (rest.count() <= 0) return false;
            pollfd p{fds_[s], POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(rest.count())) > 0) return readSome(s);
        }
    }
    // What is there now, without waiting (a grandchild may hold the pipe open).
    void drain(Stream s) {
        pollfd p{fds_[s], POLLIN, 0};
        while (!eof_[s] && ::poll(&p, 1, 0) > 0 && readSome(s)) {
        }
    }
    void closeAll() {
        for (int& fd : fds_) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
        if (pidfd_ >= 0) ::close(pidfd_);
        pidfd_ = -1;
    }

    pid_t pid_ = -1;
    int pidfd_ = -1;
    int fds_[2] = {-1, -1};
    bool eof_[2] = {false, false};
    std::string buffered_[2];
    std::string read_[2];
    std::optional<int> status_;
};
