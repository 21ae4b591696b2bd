#pragma once
// A program run as a child process, its standard output and error read line
// by line. Every wait is bounded (poll on the pipes and on a pidfd); nothing
// sleeps.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace robust {

class Child {
public:
    Child(const std::string& program, const std::vector<std::string>& args, const std::string& workDir = {}) {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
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
        fds_[0] = out[0];
        fds_[1] = err[0];
        if (rc != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + program);
        }
        pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    }
    ~Child() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            int ignored = 0;
            ::waitpid(pid_, &ignored, 0);
        }
        for (int fd : fds_) ::close(fd);
        if (pidfd_ >= 0) ::close(pidfd_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    enum Stream { Out = 0, Err = 1 };

    // The next line of the stream, or nullopt at its end or after the bound.
    std::optional<std::string> readLine(Stream s, std::chrono::milliseconds bound) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            const auto nl = buffered_[s].find('\n');
            if (nl != std::string::npos) {
                std::string line = buffered_[s].substr(0, nl);
                buffered_[s].erase(0, nl + 1);
                all_[s] += line + "\n";
                return line;
            }
            if (!fill(s, deadline)) return std::nullopt;
        }
    }

    // Reads lines of the stream until one contains `text`; false after the bound.
    bool waitForLine(Stream s, const std::string& text, std::chrono::milliseconds bound) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            const auto line = readLine(s, left);
            if (!line) return false;
            if (line->find(text) != std::string::npos) return true;
        }
    }

    void signal(int sig) const {
        if (pid_ > 0 && !status_) ::kill(pid_, sig);
    }

    // The exit status (128 + signal for a signal), or nullopt while it still
    // runs at the bound. Drains both streams on the way.
    std::optional<int> wait(std::chrono::milliseconds bound) {
        if (status_) return status_;
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            int raw = 0;
            if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
                for (int s = 0; s < 2; ++s) drain(static_cast<Stream>(s));
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                return status_;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            // Woken by the child's end or by output (which is kept).
            pollfd p[3] = {{pidfd_, POLLIN, 0}, {fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
            if (::poll(p, 3, static_cast<int>(std::min<long long>(left.count(), 1000))) > 0) {
                for (int s = 0; s < 2; ++s)
                    if (p[1 + s].revents) readSome(static_cast<Stream>(s));
            }
        }
    }

    // Everything the stream carried (lines read so far plus what is buffered).
    std::string text(Stream s) const { return all_[s] + buffered_[s]; }

private:
    bool readSome(Stream s) {
        char buf[4096];
        const ssize_t n = ::read(fds_[s], buf, sizeof buf);
        if (n <= 0) return false;
        buffered_[s].append(buf, static_cast<std::size_t>(n));
        return true;
    }
    bool fill(Stream s, std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fds_[s], POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        return readSome(s);
    }
    void drain(Stream s) {
        pollfd p{fds_[s], POLLIN, 0};
        while (::poll(&p, 1, 0) > 0 && readSome(s)) {
        }
    }

    pid_t pid_ = -1;
    int pidfd_ = -1;
    int fds_[2] = {-1, -1};
    std::string buffered_[2];
    std::string all_[2];
    std::optional<int> status_;
};

}  // namespace robust
