// The Win32 window system inside the test's own process, where the window's
// class and the event wait can be seen directly.
#include <gtest/gtest.h>

#include <thread>

#include "platform/image_facility.h"
#include "platform/window_system.h"
#include "tests/viewer/windows/window_probe.h"

namespace {

using platform::WindowEvent;

// Searches this process's visible windows for an exact title, once and without waiting, so the
// window must already be shown when this is called.
HWND OurWindow(const std::wstring& title) {
  for (HWND window : qpx_test::VisibleTopLevels(GetCurrentProcessId())) {
    if (qpx_test::WindowText(window) == title) return window;
  }
  return nullptr;
}

TEST(Win32WindowSystemTest, OpensAWindowOfTheFaceColourAndDefaultIconWithTheClientSizeAskedFor) {
  const auto windowSystem = platform::StartWindowSystem("QpxViewer");
  auto window = windowSystem->OpenViewerWindow(120, 50, "QPX Viewer v0.01 - C:\\Bilder f\xC3\xBCr\\\xC3\x96l.qpx");
  ASSERT_NE(window, nullptr);
  const HWND handle = OurWindow(L"QPX Viewer v0.01 - C:\\Bilder f\u00fcr\\\u00d6l.qpx");
  ASSERT_NE(handle, nullptr) << "the title is not the UTF-8 text given";
  // A window class may name a system colour in place of a brush, as the colour's index plus one,
  // so that index 0 differs from no brush at all.
  EXPECT_EQ(GetClassLongPtrW(handle, GCLP_HBRBACKGROUND), ULONG_PTR{COLOR_BTNFACE + 1});
  EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrW(handle, GCLP_HICON)), LoadIconW(nullptr, IDI_APPLICATION));
  RECT client{};
  ASSERT_TRUE(GetClientRect(handle, &client));
  EXPECT_EQ(client.right, 120);
  EXPECT_EQ(client.bottom, 50);

  // The image is smaller than the 120 x 50 client area, so a view stretched to fill the window
  // would fail the size checks below.
  platform::ImagePtr image(platform::CreateImage(100, 40, 32));
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(window->ShowImageView(0, 0, 100, 40, image.get()));
  image.reset();  // the view keeps a copy of the pixels
  const std::vector<HWND> children = qpx_test::Children(handle);
  ASSERT_EQ(children.size(), 1u);
  const RECT place = qpx_test::PlaceInParent(children[0]);
  EXPECT_EQ(place.left, 0);
  EXPECT_EQ(place.top, 0);
  EXPECT_EQ(place.right, 100);
  EXPECT_EQ(place.bottom, 40);
  EXPECT_EQ(GetClassLongPtrW(children[0], GCLP_HBRBACKGROUND), ULONG_PTR{COLOR_BTNFACE + 1});

  // Destroying the object destroys the window and its view.
  window.reset();
  // Both handles were taken while the window stood; the object that owned them is gone by now.
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_FALSE(IsWindow(children[0]));
}

TEST(Win32WindowSystemTest, RefusesSidesNoWindowCanHave) {
  const auto windowSystem = platform::StartWindowSystem("QpxViewer");
  // Zero and negative sides, and 32768, one more than the largest signed 16-bit value, each tried
  // with the other side valid so that neither check can hide behind the other.
  for (auto [width, height] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{-1, 10}, std::pair{32768, 1},
                               std::pair{1, 32768}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    EXPECT_EQ(windowSystem->OpenViewerWindow(width, height, "refused"), nullptr);
  }
  // A refusal must not leave a visible window behind either.
  EXPECT_EQ(OurWindow(L"refused"), nullptr);
}

TEST(Win32WindowSystemTest, ACloseRequestIsReportedAndLeavesTheWindowStanding) {
  const auto windowSystem = platform::StartWindowSystem("QpxViewer");
  const auto window = windowSystem->OpenViewerWindow(40, 30, "close requests");
  ASSERT_NE(window, nullptr);
  const HWND handle = OurWindow(L"close requests");
  ASSERT_NE(handle, nullptr);

  // Posted: WM_CLOSE, the close button's and the system menu's SC_CLOSE,
  // and Alt+F4 as the keyboard delivers it.
  const LPARAM altF4 = 1 | static_cast<LPARAM>(MapVirtualKeyW(VK_F4, MAPVK_VK_TO_VSC)) << 16 | LPARAM{1} << 29;
  // The key message's lParam holds a repeat count of 1, the scan code from bit 16 and the Alt flag
  // in bit 29. With scan code 0x3E that gives 0x203E0001.
  const struct {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  } requests[] = {{WM_CLOSE, 0, 0}, {WM_SYSCOMMAND, SC_CLOSE, 0}, {WM_SYSKEYDOWN, VK_F4, altF4}};
  for (const auto& request : requests) {
    SCOPED_TRACE(request.message);
    PostMessageW(handle, request.message, request.wParam, request.lParam);
    WindowEvent event = WindowEvent::Other;
    // Other events, such as painting, may come before the close, so they are skipped. The limit of
    // 1000 ends the loop if events keep coming without a close among them.
    for (int i = 0; i < 1000 && event != WindowEvent::Close; ++i) event = window->WaitForEvent();
    EXPECT_EQ(event, WindowEvent::Close);
    EXPECT_TRUE(IsWindow(handle)) << "the request destroyed the window";
  }

  // Sent from another thread: handled inside the wait, which must still end.
  DWORD_PTR result = 1;
  // A message sent from another thread is handled only while this thread looks for messages, so
  // the sender blocks until WaitForEvent runs.
  std::thread other([&] { SendMessageTimeoutW(handle, WM_CLOSE, 0, 0, SMTO_NORMAL, 20000, &result); });
  WindowEvent event = WindowEvent::Other;
  for (int i = 0; i < 1000 && event != WindowEvent::Close; ++i) event = window->WaitForEvent();
  // Joining before the loop would leave the sender waiting for its 20-second timeout, as this
  // thread would not be handling messages.
  other.join();
  EXPECT_EQ(event, WindowEvent::Close);
  // The result started at 1, so 0 shows that the window answered the message and the send did not
  // time out.
  EXPECT_EQ(result, 0u);
  EXPECT_TRUE(IsWindow(handle));

  // Anything else is another kind of event.
  PostMessageW(handle, WM_APP, 0, 0);
  // Called once and not in a loop: a close still pending from the requests above would show up
  // here as the wrong event.
  EXPECT_EQ(window->WaitForEvent(), WindowEvent::Other);
}

}  // namespace
