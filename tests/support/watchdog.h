// A watchdog for tests that open files which could block or read without
// end (FIFOs, devices): a regression then fails the test instead of hanging
// it.
//
//   Watchdog dog({fifo_path}, [&] { pc.RequestClose(); });
//   ... the code under test ...
//   dog.Finish();  // or let it go out of scope
//
// If the code has not finished `limit` after the watchdog was made, it
// opens each named FIFO for writing and closes it again (a reader blocked
// in its open goes on and finds the end of the file) and runs `rescue`,
// every 50 ms, and the test fails when the watchdog is finished. If the
// code is still running another `limit` later, the watchdog aborts the
// program.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace foliant::testing {

class Watchdog {
 public:
  explicit Watchdog(std::vector<std::string> fifos = {}, std::function<void()> rescue = {},
                    std::chrono::seconds limit = std::chrono::seconds(20))
      : fifos_(std::move(fifos)), rescue_(std::move(rescue)) {
    thread_ = std::thread([this, limit] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (done_cv_.wait_for(lock, limit, [this] { return done_; })) return;
      fired_ = true;
      // Every blocked open is let go, however often the code opens again.
      const auto give_up = std::chrono::steady_clock::now() + limit;
      while (std::chrono::steady_clock::now() < give_up) {
        lock.unlock();
        for (const std::string& fifo : fifos_) {
          const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (fd >= 0) ::close(fd);
        }
        if (rescue_) rescue_();
        lock.lock();
        if (done_cv_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; }))
          return;
      }
      std::fprintf(stderr, "watchdog: the code under test still hangs; aborting\n");
      std::abort();
    });
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  ~Watchdog() { Finish(); }

  void Finish() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
    if (fired_) ADD_FAILURE() << "the code under test hung until the watchdog stepped in";
  }

 private:
  std::vector<std::string> fifos_;
  std::function<void()> rescue_;
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  bool fired_ = false;
  std::thread thread_;
};

}  // namespace foliant::testing
