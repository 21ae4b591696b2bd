#pragma once
// Runs a program with its output captured, with a deadline instead of an
// open-ended wait, and reads a child's output line by line as a handshake.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace proc {

struct Child {
    pid_t pid = -1;
    int out = -1;  // child's stdout
    int err = -1;  // child's stderr
};

inline Child spawn(const std::vector<std::string>& argv, const std::string& cwd = {}) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        dup2(out[1], 1);
        dup2(err[1], 2);
        const int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    return {pid, out[0], err[0]};
}

// Reads what is available from the fds until each reaches EOF or the deadline.
// Returns false at the deadline.
inline bool drain(std::vector<std::pair<int, std::string*>> fds, std::chrono::steady_clock::time_point deadline) {
    while (!fds.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        std::vector<pollfd> p;
        for (auto& [fd, sink] : fds) p.push_back({fd, POLLIN, 0});
        if (poll(p.data(), p.size(), static_cast<int>(left.count())) < 0) continue;
        for (std::size_t i = p.size(); i-- > 0;) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t n = read(p[i].fd, buf, sizeof buf);
            if (n > 0) {
                fds[i].second->append(buf, static_cast<std::size_t>(n));
            } else {
                close(p[i].fd);
                fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    return true;
}

struct Result {
    int status = -1;  // exit status, or 128 + signal
    bool timedOut = false;
    std::string out, err;
};

// Waits for the child to end, killing it at the deadline.
inline Result finish(Child c, std::chrono::steady_clock::time_point deadline, std::string out = {},
                     std::string err = {}) {
    Result r{-1, false, std::move(out), std::move(err)};
    if (!drain({{c.out, &r.out}, {c.err, &r.err}}, deadline)) {
        r.timedOut = true;
        kill(c.pid, SIGKILL);
    }
    int status = 0;
    waitpid(c.pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

inline Result run(const std::vector<std::string>& argv, const std::string& cwd = {},
                  std::chrono::seconds bound = std::chrono::seconds(60)) {
    return finish(spawn(argv, cwd), std::chrono::steady_clock::now() + bound);
}

// Reads from fd into buffer until it holds `marker`; false at EOF or the deadline.
inline bool readUntil(int fd, std::string& buffer, const std::string& marker,
                      std::chrono::steady_clock::time_point deadline) {
    while (buffer.find(marker) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        buffer.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace proc
