// SPDX-License-Identifier: MIT

// The library thread: every call runs on the one thread, a call's result
// comes back, the waiter's hook runs while the call does, a second call is
// refused while one is in flight, and a call that overruns its bound leaves
// the thread busy, refusing every other call, until it returns.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "library/LibraryThread.h"

using namespace tandemo;

namespace {

using namespace std::chrono_literals;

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

// Every call runs on the one thread that owns the library, never the
// caller's: the library's Windows hosts keep COM objects of that thread.
TEST(LibraryThread, EveryCallRunsOnTheSameThreadOfItsOwn)
{
    TLibraryThread Library;
    std::thread::id First;
    std::thread::id Second;
    EXPECT_EQ(Library
                  .Run(
                      [&First] {
                          First = std::this_thread::get_id();
                          return paDeviceUnavailable;
                      },
                      10s)
                  .Code,
              paDeviceUnavailable);
    std::thread([&] {
        EXPECT_EQ(Library
                      .Run(
                          [&Second] {
                              Second = std::this_thread::get_id();
                              return paNoError;
                          },
                          10s)
                      .Code,
                  paNoError);
    }).join();
    EXPECT_NE(First, std::this_thread::get_id());
    EXPECT_EQ(First, Second);
    const TAnswer<int> Answer = Library.Ask([] { return 42; }, 10s);
    EXPECT_EQ(Answer.End, TCallEnd::Returned);
    EXPECT_EQ(Answer.Value, std::optional<int>(42));
    EXPECT_FALSE(Library.Busy());
}

// A hook that asks for a second call while one is in flight (the window's
// event loop delivering another press) is refused at once: two library
// calls never run at the same time.
TEST(LibraryThread, ACallInFlightRefusesASecondOne)
{
    TLibraryThread Library;
    std::atomic<bool> FirstDone{false};
    std::optional<TCallResult> Nested;
    bool NestedRan = false;
    const TCallResult Result = Library.Run(
        [&FirstDone] {
            while (!FirstDone.load())
                std::this_thread::sleep_for(1ms);
            return paNoError;
        },
        30s,
        [&] {
            if (!Nested)
                Nested = Library.Run(
                    [&NestedRan] {
                        NestedRan = true;
                        return paNoError;
                    },
                    10s);
            FirstDone = true;
        });
    EXPECT_TRUE(Result.Gave(paNoError));
    ASSERT_TRUE(Nested);
    EXPECT_EQ(Nested->End, TCallEnd::Refused);
    EXPECT_EQ(Nested->Code, paTimedOut);
    EXPECT_FALSE(NestedRan);
    EXPECT_FALSE(Library.InFlight());
}

TEST(LibraryThread, TheHookRunsOnTheCallersThreadWhileTheCallRuns)
{
    TLibraryThread Library;
    std::atomic<int> Hooks{0};
    bool HookOnCaller = true;
    const auto Caller = std::this_thread::get_id();
    // The call returns only once the hook has run three times.
    const TCallResult Result = Library.Run(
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
    EXPECT_TRUE(Result.Gave(paNoError));
    EXPECT_GE(Hooks.load(), 3);
    EXPECT_TRUE(HookOnCaller);
}

TEST(LibraryThread, ACallPastItsBoundLeavesTheThreadBusyUntilItReturns)
{
    TLibraryThread Library;
    auto Door = std::make_shared<TDoor>();
    std::atomic<bool> Returned{false};
    const auto Began = std::chrono::steady_clock::now();
    const TCallResult Stuck = Library.Run(
        [Door, &Returned] {
            Door->Pass();
            Returned = true;
            return paNoError;
        },
        100ms);
    EXPECT_EQ(Stuck.End, TCallEnd::Overran);
    EXPECT_EQ(Stuck.Code, paTimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - Began, 100ms);
    EXPECT_FALSE(Returned.load());
    EXPECT_TRUE(Library.Busy());

    // Nothing else runs while the stuck call holds the library.
    bool Ran = false;
    EXPECT_EQ(Library
                  .Run(
                      [&Ran] {
                          Ran = true;
                          return paNoError;
                      },
                      10s)
                  .End,
              TCallEnd::Refused);
    EXPECT_FALSE(Ran);

    const TAnswer<int> Unasked = Library.Ask([] { return 1; }, 10s);
    EXPECT_EQ(Unasked.End, TCallEnd::Refused);
    EXPECT_EQ(Unasked.Value, std::nullopt);

    Door->Open();
    EXPECT_TRUE(Eventually([&] { return !Library.Busy(); }));
    EXPECT_TRUE(Returned.load());
    // A call's own paTimedOut is its answer, not an overrun.
    EXPECT_TRUE(Library.Run([] { return paInternalError; }, 10s).Gave(paInternalError));
    EXPECT_TRUE(Library.Run([] { return paTimedOut; }, 10s).Gave(paTimedOut));
}

// A stuck call must not keep its caller: the thread that owned the library
// thread can go while the call still waits.
TEST(LibraryThread, AStuckCallOutlivesItsCaller)
{
    auto Door = std::make_shared<TDoor>();
    std::atomic<bool> Returned{false};
    {
        TLibraryThread Library;
        EXPECT_TRUE(Library
                        .Run(
                            [Door, &Returned] {
                                Door->Pass();
                                Returned = true;
                                return paNoError;
                            },
                            10ms)
                        .Overran());
    }
    Door->Open();
    EXPECT_TRUE(Eventually([&] { return Returned.load(); }));
}

} // namespace
