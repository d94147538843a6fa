// SPDX-License-Identifier: MIT

// The library thread: a call's result comes back, the waiter's hook runs
// while the call does, and a call that overruns its bound leaves the thread
// busy, refusing every other call, until it returns.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "LibraryThread.h"

using namespace tandemo;

namespace {

using namespace std::chrono_literals;

#ifdef _WIN32
// On Windows the call runs on the caller's thread: the audio hosts there
// hold COM objects of the thread that initialised the library.
TEST(LibraryThread, RunsTheCallOnTheCallersThreadOnWindows)
{
    TLibraryThread Library;
    std::thread::id RanOn;
    EXPECT_EQ(Library.Run(
                  [&RanOn] {
                      RanOn = std::this_thread::get_id();
                      return paInvalidDevice;
                  },
                  1000ms),
              paInvalidDevice);
    EXPECT_EQ(RanOn, std::this_thread::get_id());
    EXPECT_FALSE(Library.Busy());
}
#else

// A door a call waits at until the test opens it.
class TDoor {
public:
    void Open()
    {
        {
            std::lock_guard<std::mutex> Guard(Lock);
            IsOpen = true;
        }
        Opened.notify_all();
    }
    void Pass()
    {
        std::unique_lock<std::mutex> Guard(Lock);
        Opened.wait(Guard, [this] { return IsOpen; });
    }

private:
    std::mutex Lock;
    std::condition_variable Opened;
    bool IsOpen = false;
};

bool Eventually(const std::function<bool()>& Condition)
{
    const auto Deadline = std::chrono::steady_clock::now() + 10s;
    while (!Condition()) {
        if (std::chrono::steady_clock::now() > Deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(LibraryThread, ReturnsTheCallsResultFromAThreadOfItsOwn)
{
    TLibraryThread Library;
    std::thread::id RanOn;
    EXPECT_EQ(Library.Run(
                  [&RanOn] {
                      RanOn = std::this_thread::get_id();
                      return paDeviceUnavailable;
                  },
                  10s),
              paDeviceUnavailable);
    EXPECT_NE(RanOn, std::this_thread::get_id());
    EXPECT_EQ(Library.Run([] { return paNoError; }, 10s), paNoError);
    EXPECT_FALSE(Library.Busy());
}

TEST(LibraryThread, TheHookRunsOnTheCallersThreadWhileTheCallRuns)
{
    TLibraryThread Library;
    std::atomic<int> Hooks{0};
    bool HookOnCaller = true;
    const auto Caller = std::this_thread::get_id();
    // The call returns only once the hook has run three times.
    const PaError Result = Library.Run(
        [&Hooks] {
            while (Hooks.load() < 3)
                std::this_thread::sleep_for(1ms);
            return paNoError;
        },
        30s,
        [&] {
            HookOnCaller = HookOnCaller && std::this_thread::get_id() == Caller;
            ++Hooks;
        });
    EXPECT_EQ(Result, paNoError);
    EXPECT_GE(Hooks.load(), 3);
    EXPECT_TRUE(HookOnCaller);
}

TEST(LibraryThread, ACallPastItsBoundLeavesTheThreadBusyUntilItReturns)
{
    TLibraryThread Library;
    auto Door = std::make_shared<TDoor>();
    std::atomic<bool> Returned{false};
    const auto Began = std::chrono::steady_clock::now();
    EXPECT_EQ(Library.Run(
                  [Door, &Returned] {
                      Door->Pass();
                      Returned = true;
                      return paNoError;
                  },
                  100ms),
              paTimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - Began, 100ms);
    EXPECT_FALSE(Returned.load());
    EXPECT_TRUE(Library.Busy());

    // Nothing else runs while the stuck call holds the library.
    bool Ran = false;
    EXPECT_EQ(Library.Run(
                  [&Ran] {
                      Ran = true;
                      return paNoError;
                  },
                  10s),
              paTimedOut);
    EXPECT_FALSE(Ran);

    Door->Open();
    EXPECT_TRUE(Eventually([&] { return !Library.Busy(); }));
    EXPECT_TRUE(Returned.load());
    EXPECT_EQ(Library.Run([] { return paInternalError; }, 10s), paInternalError);
}

// A stuck call must not keep its caller: the thread that owned the library
// thread can go while the call still waits.
TEST(LibraryThread, AStuckCallOutlivesItsCaller)
{
    auto Door = std::make_shared<TDoor>();
    std::atomic<bool> Returned{false};
    {
        TLibraryThread Library;
        EXPECT_EQ(Library.Run(
                      [Door, &Returned] {
                          Door->Pass();
                          Returned = true;
                          return paNoError;
                      },
                      10ms),
                  paTimedOut);
    }
    Door->Open();
    EXPECT_TRUE(Eventually([&] { return Returned.load(); }));
}

#endif

} // namespace
