// SPDX-License-Identifier: MIT

// Test entry for the tests that need a QApplication: headless unless told
// otherwise.

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

QtMessageHandler QtsOwnHandler = nullptr;

// A fatal Qt message, such as a missing platform plugin, ends the test at
// once with its text on standard error. On Windows Qt would show it in a
// message box, and nobody is there to dismiss it.
void EndOnFatal(QtMsgType Type, const QMessageLogContext& Context, const QString& Message)
{
    if (Type != QtFatalMsg) {
        if (QtsOwnHandler != nullptr)
            QtsOwnHandler(Type, Context, Message);
        return;
    }
    std::fprintf(stderr, "Qt fatal: %s\n", qPrintable(Message));
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

#ifdef _WIN32
// A program without a console window (as under Wine) shows some errors in a
// system message box before Qt's fatal message, a missing platform plugin
// among them. This watch ends the test at once with the box's text instead.
// The program's own boxes are Qt widgets, not system dialogs.
BOOL CALLBACK FindSystemBox(HWND Window, LPARAM Found)
{
    DWORD Process = 0;
    GetWindowThreadProcessId(Window, &Process);
    wchar_t Class[16] = {};
    GetClassNameW(Window, Class, 16);
    if (Process == GetCurrentProcessId() && wcscmp(Class, L"#32770") == 0) {
        *reinterpret_cast<HWND*>(Found) = Window;
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI WatchForSystemBoxes(void*)
{
    for (;;) {
        Sleep(100);
        HWND Box = nullptr;
        EnumWindows(FindSystemBox, reinterpret_cast<LPARAM>(&Box));
        if (Box != nullptr) {
            // The box's text may come a moment after the box itself.
            wchar_t Text[2048] = {};
            for (int Try = 0; Try < 20 && Text[0] == L'\0'; ++Try) {
                GetDlgItemTextW(Box, 0xFFFF, Text, 2048);
                Sleep(50);
            }
            std::fprintf(stderr, "System message box: %ls\n", Text);
            std::fflush(stderr);
            std::_Exit(EXIT_FAILURE);
        }
    }
}
#endif

} // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    // A crash or a missing file ends the program instead of asking.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    CloseHandle(CreateThread(nullptr, 0, WatchForSystemBoxes, nullptr, 0, nullptr));
#endif
    QtsOwnHandler = qInstallMessageHandler(EndOnFatal);
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    testing::InitGoogleTest(&argc, argv);
    QApplication Application(argc, argv);
    return RUN_ALL_TESTS();
}
