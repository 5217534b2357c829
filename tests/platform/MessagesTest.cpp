/*
 * Checks window messages within one thread and between threads: sending, posting, retrieving,
 * dispatching, key translation and destruction. A sent message runs on the thread that owns the
 * window, at once if that is the caller, otherwise inside one of the owner's waiting or retrieving
 * calls while the sender blocks. Tests with threads hand the window over through a promise, so no
 * send starts before the window exists. A sender must be released in any outcome: with the
 * handler's result, with its exception, or with 0 when the window goes away first.
 */
#include <doZeraDazivod23/platform/winapi/Messages.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include <doZeraDazivod23/platform/rtl/WndMethods.h>
#include <doZeraDazivod23/platform/winapi/Settings.h>

namespace {

using namespace winapi;

// Numbers from WM_USER up are left to the application, so these do not clash with system messages.
constexpr UINT kAsk = WM_USER + 1;
constexpr UINT kNested = WM_USER + 2;

// Spins until a message sent by another thread waits in the calling thread's queue, without
// running it.
void AwaitSentMessage() {
  while ((GetQueueStatus(QS_SENDMESSAGE) & QS_SENDMESSAGE) == 0) std::this_thread::yield();
}

TEST(Messages, SendOnTheOwningThreadRunsAtOnceAndNests) {
  std::vector<UINT> calls;
  // Declared ahead of the handler, which compares it with the window it is called for. It gets its
  // value when CreateMessageWindow returns, before the first send.
  HWND wnd = 0;
  wnd = CreateMessageWindow([&](HWND self, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
    calls.push_back(msg);
    EXPECT_EQ(self, wnd);
    // The inner send runs this same handler again before the outer call returns: 4 * 10 + 2 = 42,
    // plus 1 is 43.
    if (msg == kNested) return SendMessageW(self, kAsk, w, l) + 1;
    return static_cast<LRESULT>(w) * 10 + l;
  });
  ASSERT_NE(wnd, 0u);
  EXPECT_EQ(SendMessageW(wnd, kAsk, 4, 2), 42);
  EXPECT_EQ(SendMessageW(wnd, kNested, 4, 2), 43);
  EXPECT_EQ(calls, (std::vector<UINT>{kAsk, kNested, kAsk}));
  EXPECT_EQ(GetWindowThreadProcessId(wnd), GetCurrentThreadId());

  EXPECT_TRUE(DestroyWindow(wnd));
  EXPECT_FALSE(IsWindow(wnd));
  // A destroyed window answers 0, the same as a handle of 0, and posting to it fails.
  EXPECT_EQ(SendMessageW(wnd, kAsk, 4, 2), 0);
  EXPECT_FALSE(PostMessageW(wnd, kAsk, 4, 2));
  EXPECT_FALSE(DestroyWindow(wnd));
  EXPECT_EQ(SendMessageW(0, kAsk, 1, 1), 0);
  // Still three calls: neither creating nor destroying the window sent a message to the handler.
  EXPECT_EQ(calls.size(), 3u);
}

TEST(Messages, WideAndNarrowWindows) {
  HWND wide = CreateMessageWindow(&DefWindowProcW);
  HWND narrow = CreateMessageWindow(&DefWindowProcW, FALSE);
  EXPECT_TRUE(IsWindowUnicode(wide));
  EXPECT_FALSE(IsWindowUnicode(narrow));
  EXPECT_TRUE(IsWindow(narrow));
  EXPECT_NE(wide, narrow);
  DestroyWindow(wide);
  DestroyWindow(narrow);
  EXPECT_FALSE(IsWindowUnicode(wide));
  EXPECT_EQ(GetWindowThreadProcessId(wide), 0u);
}

TEST(Messages, AllocateHWndHandsTheMessageToTheMethod) {
  std::vector<TMessage> seen;
  HWND wnd = rtl::AllocateHWnd([&](TMessage& m) {
    // The copy is taken before Result is set, so it shows what the method was given. The value set
    // next is what SendMessageW returns.
    seen.push_back(m);  // Result is 0 as it arrives
    m.Result = m.Msg == kAsk ? -7 : 0;
  });
  EXPECT_TRUE(IsWindowUnicode(wnd));
  EXPECT_EQ(SendMessageW(wnd, kAsk, 5, -6), -7);
  EXPECT_EQ(SendMessageW(wnd, kNested, 0, 0), 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].WParam, 5u);
  EXPECT_EQ(seen[0].LParam, -6);
  EXPECT_EQ(seen[0].Result, 0);
  rtl::DeallocateHWnd(wnd);
  EXPECT_FALSE(IsWindow(wnd));

  HWND plain = rtl::AllocateHWnd(nullptr);  // default handling only
  EXPECT_EQ(SendMessageW(plain, kAsk, 1, 1), 0);
  rtl::DeallocateHWnd(plain);
  rtl::DeallocateHWnd(0);
}

// The order matters: RetrievalName uses the value as an index into its table of names.
enum class Retrieval { Wait, Peek, Get };

std::string RetrievalName(const ::testing::TestParamInfo<Retrieval>& info) {
  static const char* const kNames[] = {"WaitMessage", "PeekMessage", "GetMessage"};
  return kNames[static_cast<int>(info.param)];
}

class CrossThreadSend : public ::testing::TestWithParam<Retrieval> {};

// The owner runs another thread's message only inside its own retrieval call, and the
// sender gets the handler's result.
TEST_P(CrossThreadSend, RunsOnTheOwnerInsideItsRetrieval) {
  std::promise<HWND> window;
  // Atomic because the owner thread writes them and the test thread reads them.
  std::atomic<DWORD> ranOn{0}, ownerId{0};
  std::thread owner([&] {
    ownerId = GetCurrentThreadId();
    bool retrieving = false;
    HWND wnd = CreateMessageWindow([&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
      if (msg != kAsk) return 0;
      // A plain bool is enough, since the handler runs on the owner thread, the same one that sets
      // the flag.
      EXPECT_TRUE(retrieving);
      ranOn = GetCurrentThreadId();
      return static_cast<LRESULT>(w) + 1;
    });
    window.set_value(wnd);
    MSG msg;
    switch (GetParam()) {
      case Retrieval::Wait:
        retrieving = true;
        EXPECT_TRUE(WaitMessage());
        break;
      case Retrieval::Peek:
        // PeekMessageW does not block. Without this wait it could return before the message was
        // sent, and the thread would end with the request unanswered.
        AwaitSentMessage();
        retrieving = true;
        EXPECT_FALSE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));  // no posted message
        break;
      case Retrieval::Get:
        retrieving = true;
        // Running a sent message does not make GetMessageW return; it goes on waiting for a posted
        // one.
        EXPECT_FALSE(GetMessageW(&msg, 0, 0, 0));  // returns for the WM_QUIT posted later
        EXPECT_EQ(msg.message, WM_QUIT);
        break;
    }
    retrieving = false;
  });
  HWND wnd = window.get_future().get();
  EXPECT_EQ(SendMessageW(wnd, kAsk, 41, 0), 42);
  EXPECT_EQ(ranOn.load(), ownerId.load());
  if (GetParam() == Retrieval::Get) {
    // Without this post the owner would stay in GetMessageW and the join below would hang.
    EXPECT_TRUE(PostMessageW(wnd, WM_QUIT, 0, 0));
  }
  owner.join();
}

INSTANTIATE_TEST_SUITE_P(Messages, CrossThreadSend,
                         ::testing::Values(Retrieval::Wait, Retrieval::Peek, Retrieval::Get),
                         RetrievalName);

TEST(Messages, CrossThreadExceptionIsRaisedInTheSender) {
  std::promise<HWND> window;
  std::atomic<bool> stop{false};
  std::thread owner([&] {
    window.set_value(CreateMessageWindow([](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
      // The exception leaves the handler on the owner thread but is raised again from SendMessageW
      // in the sender.
      if (msg == kAsk) throw std::runtime_error("handler failed");
      return 5;
    }));
    while (!stop) WaitMessage();  // the throwing handler does not end this loop
  });
  HWND wnd = window.get_future().get();
  EXPECT_THROW(SendMessageW(wnd, kAsk, 0, 0), std::runtime_error);
  // An answer of 5 shows that the owner is still serving messages after the exception.
  EXPECT_EQ(SendMessageW(wnd, kNested, 0, 0), 5);
  stop = true;
  // The owner checks stop between waits, so it needs one more message to wake up. If it has
  // already seen the flag and ended, this send returns 0.
  SendMessageW(wnd, WM_NULL, 0, 0);
  owner.join();
}

TEST(Messages, ThreadsSendingToEachOtherDoNotDeadlock) {
  // Neither thread pumps messages: each runs the other's message while blocked in its send.
  for (int round = 0; round < 50; ++round) {
    std::promise<HWND> windowA, windowB;
    // Both threads pass the latch together, so their sends tend to overlap. The 50 rounds vary the
    // timing.
    std::latch bothCreated(2);
    struct Side {
      DWORD Id = 0;
      LRESULT Got = 0;
    } a, b;
    auto body = [&](Side& me, std::promise<HWND>& mine, std::promise<HWND>& theirs) {
      me.Id = GetCurrentThreadId();
      // Set by this thread's own handler, either while the thread is blocked in its send or in the
      // waiting loop after it.
      bool answered = false;
      mine.set_value(CreateMessageWindow([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        answered = true;
        return GetCurrentThreadId();
      }));
      HWND other = theirs.get_future().get();
      bothCreated.arrive_and_wait();
      // Leaving right after this call could destroy the window before the other side's message is
      // answered, and the other side would then get 0 instead of this thread's id.
      me.Got = SendMessageW(other, kAsk, 0, 0);
      // Stay until the other side's message has been answered here.
      while (!answered) WaitMessage();
    };
    std::thread ta([&] { body(a, windowA, windowB); });
    std::thread tb([&] { body(b, windowB, windowA); });
    ta.join();
    tb.join();
    // Each handler returns the id of the thread it runs on, so each side must have received the
    // other's id.
    EXPECT_EQ(static_cast<DWORD>(a.Got), b.Id);
    EXPECT_EQ(static_cast<DWORD>(b.Got), a.Id);
  }
}

TEST(Messages, PostedMessagesArePeekedTakenAndDispatchedInOrder) {
  std::vector<std::pair<UINT, WPARAM>> dispatched;
  HWND wnd = CreateMessageWindow([&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
    dispatched.emplace_back(msg, w);
    return 100 + static_cast<LRESULT>(w);
  });
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, 0, 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(PostMessageW(wnd, kAsk, 1, 0));
  ASSERT_TRUE(PostMessageW(wnd, kNested, 2, 0));
  // A message posted to window 0 goes to the calling thread's own queue.
  ASSERT_TRUE(PostMessageW(0, kAsk, 3, 0));  // to the thread itself
  // The high word tells which kinds are waiting now, the low word which arrived since the last
  // call. Posts appear in both, and no sent message is waiting.
  EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE | QS_SENDMESSAGE),
            (QS_POSTMESSAGE << 16) | QS_POSTMESSAGE);
  EXPECT_TRUE(dispatched.empty());  // posting runs nothing

  // PM_NOREMOVE leaves the message in the queue, so GetMessageW below still finds it.
  ASSERT_TRUE(PeekMessageW(&msg, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, kAsk);
  EXPECT_EQ(msg.wParam, 1u);
  // The filter from kNested to kNested reaches past the older kAsk and takes the second post.
  ASSERT_TRUE(PeekMessageA(&msg, 0, kNested, kNested, PM_REMOVE));  // range filter
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_EQ(DispatchMessageA(&msg), 102);

  ASSERT_TRUE(GetMessageW(&msg, 0, 0, 0));
  EXPECT_EQ(msg.hwnd, wnd);
  EXPECT_EQ(msg.wParam, 1u);
  EXPECT_EQ(DispatchMessageW(&msg), 101);
  ASSERT_TRUE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, 0u);
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_EQ(DispatchMessageW(&msg), 0);  // a thread message has no handler
  EXPECT_FALSE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));

  PostMessageW(wnd, WM_QUIT, 0, 0);
  // WM_QUIT makes GetMessageW return FALSE, and it is not handed to the handler.
  EXPECT_FALSE(GetMessageW(&msg, wnd, 0, 0));
  // The order follows the dispatch calls, not the posts, and the thread message with 3 is missing
  // because it had no window.
  EXPECT_EQ(dispatched, (std::vector<std::pair<UINT, WPARAM>>{{kNested, 2}, {kAsk, 1}}));

  // Destroying the window drops what is still queued for it.
  PostMessageW(wnd, kAsk, 9, 0);
  DestroyWindow(wnd);
  EXPECT_FALSE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
}

TEST(Messages, DispatchToAnotherThreadsWindowRunsNothing) {
  std::promise<HWND> window;
  std::atomic<int> calls{0};
  std::thread owner([&] {
    window.set_value(CreateMessageWindow([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      ++calls;
      return 1;
    }));
    // One call is enough: it runs the sent message and returns, and then the thread ends.
    WaitMessage();  // until the closing send below
  });
  HWND wnd = window.get_future().get();
  MSG msg{wnd, kAsk, 0, 0};
  // A message filled in by hand for a window of another thread gives 0 and does not cross over as
  // a send would.
  EXPECT_EQ(DispatchMessageW(&msg), 0);
  EXPECT_EQ(calls.load(), 0);
  EXPECT_EQ(SendMessageW(wnd, kAsk, 0, 0), 1);
  owner.join();
}

struct TranslateCase {
  const char* Name;
  UINT Msg;
  WPARAM Key;
  // TRUE says that the message was a key message, not that a character came of it: the function
  // key and the key release give TRUE with no character.
  BOOL Translated;
  UINT CharMsg;  // 0: no character message
  WPARAM Char;
};

class Translate : public ::testing::TestWithParam<TranslateCase> {};

TEST_P(Translate, KeyDownYieldsTheCharacterFirst) {
  const auto& c = GetParam();
  HWND wnd = CreateMessageWindow(&DefWindowProcW);
  // Queued before the translation, so the test can tell whether the character is placed in front
  // of it or behind it.
  PostMessageW(wnd, kAsk, 0, 0);
  MSG key{wnd, c.Msg, c.Key, 0x1E0001};
  EXPECT_EQ(TranslateMessage(&key), c.Translated);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
  if (c.CharMsg != 0) {
    EXPECT_EQ(msg.message, c.CharMsg);
    EXPECT_EQ(msg.wParam, c.Char);
    // The character message carries on the key message's lParam.
    EXPECT_EQ(msg.lParam, 0x1E0001);
    EXPECT_EQ(msg.hwnd, wnd);
    // With a character in front, kAsk is the second message. Without one, msg already holds it and
    // this step is skipped.
    ASSERT_TRUE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
  }
  EXPECT_EQ(msg.message, kAsk);
  EXPECT_FALSE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
  DestroyWindow(wnd);
}

// No shift key is down, so the key 'A' gives the character 'a', and the system key 'X' gives 'x'.
INSTANTIATE_TEST_SUITE_P(
    Messages, Translate,
    ::testing::Values(TranslateCase{"Letter", WM_KEYDOWN, 'A', TRUE, WM_CHAR, 'a'},
                      TranslateCase{"Digit", WM_KEYDOWN, '7', TRUE, WM_CHAR, '7'},
                      TranslateCase{"Return", WM_KEYDOWN, VK_RETURN, TRUE, WM_CHAR, VK_RETURN},
                      TranslateCase{"SysKey", WM_SYSKEYDOWN, 'X', TRUE, WM_SYSCHAR, 'x'},
                      TranslateCase{"FunctionKey", WM_KEYDOWN, 0x70, TRUE, 0, 0},
                      TranslateCase{"KeyUp", WM_KEYUP, 'A', TRUE, 0, 0},
                      TranslateCase{"NotAKey", WM_CHAR, 'a', FALSE, 0, 0}),
    [](const ::testing::TestParamInfo<TranslateCase>& c) { return std::string(c.param.Name); });

TEST(Messages, WaitMessageWakesForAPostFromAnotherThread) {
  std::promise<HWND> window;
  std::atomic<UINT> got{0};
  std::thread owner([&] {
    window.set_value(CreateMessageWindow(&DefWindowProcW));
    // The loop peeks before it waits, so a post that came in early is found at once. WaitMessage
    // only wakes the thread; the message is taken by the next peek.
    MSG msg;
    while (!PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) WaitMessage();
    got = msg.message;
  });
  PostMessageW(window.get_future().get(), kNested, 0, 0);
  owner.join();
  EXPECT_EQ(got.load(), kNested);
}

TEST(Messages, WindowsOfAnEndedThreadAreGoneAndReleaseTheirSenders) {
  std::promise<HWND> window;
  std::atomic<bool> ran{false};
  std::thread owner([&] {
    window.set_value(CreateMessageWindow([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      ran = true;
      return 1;
    }));
    AwaitSentMessage();  // then end without ever retrieving it
  });
  HWND wnd = window.get_future().get();
  // The owner ends with this message still queued, and its end releases the blocked sender with 0.
  EXPECT_EQ(SendMessageW(wnd, kAsk, 0, 0), 0);
  owner.join();
  EXPECT_FALSE(ran);
  EXPECT_FALSE(IsWindow(wnd));
  EXPECT_EQ(SendMessageW(wnd, kAsk, 0, 0), 0);
  EXPECT_FALSE(PostMessageW(wnd, kAsk, 0, 0));
}

TEST(Messages, DestroyWindowReleasesQueuedSenders) {
  std::atomic<bool> ran{false};
  HWND wnd = CreateMessageWindow([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
    ran = true;
    return 1;
  });
  // Starts at -1 so that the 0 checked below must have come from the send.
  std::atomic<LRESULT> result{-1};
  std::thread sender([&] { result = SendMessageW(wnd, kAsk, 0, 0); });
  // This thread owns the window. Waiting until the message is queued makes sure that DestroyWindow
  // finds a blocked sender, and this wait does not run the message.
  AwaitSentMessage();
  EXPECT_TRUE(DestroyWindow(wnd));
  sender.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_FALSE(ran);
}

// A thread destroying another thread's window waits for the handler running there, and
// runs messages sent to it meanwhile.
TEST(Messages, DestroyWindowFromAnotherThreadWaitsForTheRunningHandler) {
  std::atomic<bool> destroyed{false};
  // Starts as true, so the test fails if the handler never gets to set it.
  bool destroyedWhileRunning = true;
  // Lives outside the handler because it has to be joined after the handler returns. A join inside
  // would deadlock, as the destroyer waits for that same handler.
  std::thread destroyer;
  HWND wnd = 0;
  wnd = CreateMessageWindow([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg != kAsk) return 0;
    std::promise<HWND> helperWindow;
    destroyer = std::thread([&] {
      helperWindow.set_value(CreateMessageWindow(&DefWindowProcW));
      EXPECT_TRUE(DestroyWindow(wnd));
      destroyed = true;
    });
    // Answered only once the destroyer waits inside DestroyWindow, its one servicing wait.
    SendMessageW(helperWindow.get_future().get(), WM_NULL, 0, 0);
    // At this point the destroyer has begun DestroyWindow but must still be held back by this
    // running handler, so the flag has to read false.
    destroyedWhileRunning = destroyed;
    return 1;
  });
  EXPECT_EQ(SendMessageW(wnd, kAsk, 0, 0), 1);
  destroyer.join();
  EXPECT_FALSE(destroyedWhileRunning);
  // Read after the join, so the destroyer has finished: the handler's return let DestroyWindow
  // complete.
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(IsWindow(wnd));
}

}  // namespace
