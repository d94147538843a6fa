// SPDX-License-Identifier: MIT

// The window as a Windows screen reader sees it: the real tandemo.exe, started
// by the test, asked from this other process through UI Automation's client
// functions and through MSAA.
//
// Wine 8.0 delivers only part of it, and the tests pin exactly that part, so
// that a Wine which delivers more makes them fail and say so:
// - UiaNodeFromHandle reaches the window's own provider, which Qt serves: its
//   control type, name (the title), automation id and class come through.
// - The walk to the controls never returns. Qt's providers ask for COM
//   threading; Wine's uiautomationcore answers the first-child request on the
//   window's thread and there waits, in SendMessage, on its provider thread,
//   which needs that same blocked thread to unmarshal the child's provider
//   from the global interface table. The window freezes for good.
// - The COM client (CUIAutomation) is not registered, and its class factory
//   is an unimplemented stub of uiautomationcore.dll.
// - MSAA finds only oleacc's stand-in for the window's client area, named by
//   the title and without children: Wine's UiaReturnRawElementProvider ignores
//   the MSAA object ids, so Qt's controls do not reach MSAA either.
// Anywhere else (a later Wine, Windows) the controls must be there by name.

#include <gtest/gtest.h>

#include <windows.h>
// After windows.h
#include <objbase.h>
#include <oleacc.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const wchar_t Title[] = L"Tandemo - test PortAudio I/O";
const char* Program = nullptr; // tandemo.exe, from the command line

// UI Automation's identifiers (UIAutomationClient.h).
enum : int {
    ControlTypeProperty = 30003,
    NameProperty = 30005,
    AutomationIdProperty = 30011,
    ClassNameProperty = 30012,
    FullDescriptionProperty = 30159,
};
enum : int {
    ButtonControl = 50000,
    ComboBoxControl = 50003,
    EditControl = 50004,
    TextControl = 50020,
    WindowControl = 50032,
};
const CLSID ClsidCUIAutomation = {
    0xff48dba4, 0x60ef, 0x4201, {0xaa, 0x87, 0x54, 0x10, 0x3e, 0xef, 0x59, 0x4e}};
const IID IidIUIAutomation = {
    0x30cbe57d, 0xd9d0, 0x452a, {0xab, 0x13, 0x7a, 0xc5, 0xac, 0x48, 0x25, 0xee}};
// Defined here: liboleacc.a's IID_IAccessible resolves to an import thunk.
const IID IidIAccessible = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// The controls a screen reader must find by name, with their descriptions.
struct TControl {
    const char* AutomationId;
    int ControlType;
    const char* Name;
    const char* Description;
};
const TControl Controls[] = {
    {"Form1.ComboBox1", ComboBoxControl, "Audio Interface (API)",
     "the PortAudio host API whose devices are listed"},
    {"Form1.ComboBox2", ComboBoxControl, "Input", "the device the test records from"},
    {"Form1.ComboBox3", ComboBoxControl, "Output", "the device the test plays to"},
    {"Form1.ComboBox4", ComboBoxControl, "SampleRate", "fixed at 44100 Hz"},
    {"Form1.Button1", ButtonControl, "Close", "closes Tandemo"},
    {"Form1.Button2", ButtonControl, "Test",
     "runs the four full-duplex configurations with the chosen devices"},
    {"Form1.StaticText1", TextControl, "stream time",
     "the running stream's time in hours, minutes and seconds"},
    {"Form1.Memo1", EditControl, "test log",
     "the PortAudio version, the selection, each configuration and any error"},
};

std::string Utf8(const wchar_t* Text)
{
    if (Text == nullptr)
        return {};
    const int Bytes = WideCharToMultiByte(CP_UTF8, 0, Text, -1, nullptr, 0, nullptr, nullptr);
    std::string Result(std::size_t(Bytes > 0 ? Bytes : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, Text, -1, Result.data(), Bytes, nullptr, nullptr);
    Result.resize(Result.size() - 1);
    return Result;
}

std::string Hex(HRESULT Result)
{
    char Text[16];
    snprintf(Text, sizeof Text, "0x%08lx", static_cast<unsigned long>(Result));
    return Text;
}

// The Wine the test runs on, empty on Windows.
std::string WineVersion()
{
    using TGetVersion = const char*(CDECL*)();
    const auto Get = reinterpret_cast<TGetVersion>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")));
    return Get != nullptr ? Get() : std::string();
}

bool OnWine80()
{
    return WineVersion() == "8.0";
}

// UI Automation's flat client functions, looked up at run time: MinGW-w64
// declares none of them and has no import library for uiautomationcore.dll.
class TUiaClient {
public:
    using HUIANODE = void*;

    TUiaClient() : Core(LoadLibraryW(L"uiautomationcore.dll"))
    {
        NodeFromHandle = Function<decltype(NodeFromHandle)>("UiaNodeFromHandle");
        GetPropertyValue = Function<decltype(GetPropertyValue)>("UiaGetPropertyValue");
        Navigate = Function<decltype(Navigate)>("UiaNavigate");
        NodeFromVariant = Function<decltype(NodeFromVariant)>("UiaHUiaNodeFromVariant");
        NodeRelease = Function<decltype(NodeRelease)>("UiaNodeRelease");
    }

    bool Loaded() const
    {
        return NodeFromHandle && GetPropertyValue && Navigate && NodeFromVariant && NodeRelease;
    }

    HRESULT Node(HWND Window, HUIANODE* Node) const { return NodeFromHandle(Window, Node); }
    void Release(HUIANODE Node) const { NodeRelease(Node); }

    // A property as text: a string as it is, a number in decimal.
    std::string Property(HUIANODE Node, int Id) const
    {
        VARIANT Value;
        VariantInit(&Value);
        const HRESULT Result = GetPropertyValue(Node, Id, &Value);
        std::string Text = FAILED(Result)        ? "failed " + Hex(Result)
                           : Value.vt == VT_BSTR ? Utf8(Value.bstrVal)
                           : Value.vt == VT_I4   ? std::to_string(Value.lVal)
                                                 : "type " + std::to_string(Value.vt);
        VariantClear(&Value);
        return Text;
    }

    // The first child (First) or the next sibling of Node in the raw view;
    // *Found is null past the last one.
    HRESULT Step(HUIANODE Node, bool First, HUIANODE* Found) const
    {
        *Found = nullptr;
        TCondition True{0};
        int Properties[] = {NameProperty};
        TCacheRequest Request{&True, 1 /* the element */, Properties, 1, nullptr, 0, 1 /* full */};
        SAFEARRAY* Data = nullptr;
        BSTR Structure = nullptr;
        const HRESULT Result = Navigate(Node, First ? 3 : 1 /* first child, next sibling */, &True,
                                        &Request, &Data, &Structure);
        if (SUCCEEDED(Result) && Data != nullptr) {
            LONG Index[2] = {0, 0};
            VARIANT Element;
            VariantInit(&Element);
            if (SUCCEEDED(SafeArrayGetElement(Data, Index, &Element)))
                NodeFromVariant(&Element, Found);
            VariantClear(&Element);
            SafeArrayDestroy(Data);
        }
        SysFreeString(Structure);
        return Result;
    }

private:
    struct TCondition {
        int ConditionType; // 0: true
    };
    struct TCacheRequest {
        TCondition* ViewCondition;
        int Scope;
        int* Properties;
        int PropertyCount;
        int* Patterns;
        int PatternCount;
        int ElementMode;
    };

    template <typename T> T Function(const char* Name) const
    {
        return Core == nullptr
                   ? nullptr
                   : reinterpret_cast<T>(reinterpret_cast<void (*)()>(GetProcAddress(Core, Name)));
    }

    HMODULE Core;
    HRESULT(WINAPI* NodeFromHandle)(HWND, HUIANODE*) = nullptr;
    HRESULT(WINAPI* GetPropertyValue)(HUIANODE, int, VARIANT*) = nullptr;
    HRESULT(WINAPI* Navigate)(HUIANODE, int, TCondition*, TCacheRequest*, SAFEARRAY**,
                              BSTR*) = nullptr;
    HRESULT(WINAPI* NodeFromVariant)(VARIANT*, HUIANODE*) = nullptr;
    BOOL(WINAPI* NodeRelease)(HUIANODE) = nullptr;
};

// An element of the window's tree as a screen reader reads it.
struct TElement {
    std::string AutomationId;
    int ControlType = 0;
    std::string Name;
    std::string Description;
};

// Walks the tree below Node depth first, at most Limit elements.
HRESULT Walk(const TUiaClient& Uia, TUiaClient::HUIANODE Node, std::vector<TElement>& Found,
             std::size_t Limit)
{
    TUiaClient::HUIANODE Child = nullptr;
    HRESULT Result = Uia.Step(Node, true, &Child);
    while (SUCCEEDED(Result) && Child != nullptr && Found.size() < Limit) {
        Found.push_back({Uia.Property(Child, AutomationIdProperty),
                         std::atoi(Uia.Property(Child, ControlTypeProperty).c_str()),
                         Uia.Property(Child, NameProperty),
                         Uia.Property(Child, FullDescriptionProperty)});
        Result = Walk(Uia, Child, Found, Limit);
        TUiaClient::HUIANODE Next = nullptr;
        if (SUCCEEDED(Result))
            Result = Uia.Step(Child, false, &Next);
        Uia.Release(Child);
        Child = Next;
    }
    if (Child != nullptr)
        Uia.Release(Child);
    return Result;
}

// The walk on a thread of its own, which a freezing provider may hold for
// good: its state is shared with the thread and outlives a test that gave up.
struct TWalk {
    TUiaClient Uia;
    TUiaClient::HUIANODE Root;
    std::vector<TElement> Found;
    HRESULT Result = E_PENDING;

    static DWORD WINAPI Run(void* Argument)
    {
        auto* Shared = static_cast<std::shared_ptr<TWalk>*>(Argument);
        std::shared_ptr<TWalk> Self = *Shared;
        delete Shared;
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        Self->Result = Walk(Self->Uia, Self->Root, Self->Found, 200);
        CoUninitialize();
        return 0;
    }
};

// tandemo.exe on Qt's Windows platform (the tests' environment asks for the
// offscreen one), until the test ends.
class TandemoWindow : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Program, nullptr) << "usage: ui_automation_tests PATH-TO-tandemo.exe";
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        std::string Path = Program;
        if (Path.starts_with('/')) // a Unix path, as CMake gives it
            Path = "Z:" + Path;
        for (char& C : Path)
            if (C == '/')
                C = '\\';
        std::string CommandLine = '"' + Path + '"';
        SetEnvironmentVariableW(L"QT_QPA_PLATFORM", L"windows");
        STARTUPINFOA Startup{};
        Startup.cb = sizeof Startup;
        ASSERT_TRUE(CreateProcessA(nullptr, CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &Startup, &Process))
            << Path << ": error " << GetLastError();
        // A first start in a Wine prefix can take long on a busy machine.
        for (int Tries = 0; Tries < 1200 && Window == nullptr; ++Tries) {
            Window = FindWindowW(nullptr, Title);
            if (Window == nullptr && WaitForSingleObject(Process.hProcess, 100) == WAIT_OBJECT_0)
                break;
        }
        ASSERT_NE(Window, nullptr) << "no window titled \"" << Utf8(Title) << '"';
        // The window is up once it answers messages.
        DWORD_PTR Answer = 0;
        ASSERT_NE(SendMessageTimeoutW(Window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 60000, &Answer), 0);
    }

    void TearDown() override
    {
        if (Process.hProcess != nullptr) {
            // A frozen window does not close: then it is ended.
            if (Window != nullptr)
                PostMessageW(Window, WM_CLOSE, 0, 0);
            if (WaitForSingleObject(Process.hProcess, 10000) != WAIT_OBJECT_0)
                TerminateProcess(Process.hProcess, 1);
            WaitForSingleObject(Process.hProcess, 10000);
            CloseHandle(Process.hThread);
            CloseHandle(Process.hProcess);
        }
        CoUninitialize();
    }

    PROCESS_INFORMATION Process{};
    HWND Window = nullptr;
    TUiaClient Uia;
};

TEST_F(TandemoWindow, UiAutomationFindsTheWindowByItsTitle)
{
    ASSERT_TRUE(Uia.Loaded()) << "uiautomationcore.dll lacks its client functions";
    TUiaClient::HUIANODE Root = nullptr;
    const HRESULT Result = Uia.Node(Window, &Root);
    ASSERT_EQ(Result, S_OK) << "UiaNodeFromHandle: " << Hex(Result);
    const struct {
        int Property;
        std::string Value;
    } Expected[] = {
        {ControlTypeProperty, std::to_string(WindowControl)},
        {NameProperty, Utf8(Title)},
        // Only Qt's provider knows these: the window's own, not a stand-in.
        {AutomationIdProperty, "Form1"},
        {ClassNameProperty, "TForm1"},
    };
    for (const auto& Row : Expected) {
        SCOPED_TRACE("property " + std::to_string(Row.Property));
        EXPECT_EQ(Uia.Property(Root, Row.Property), Row.Value);
    }
    Uia.Release(Root);
}

TEST_F(TandemoWindow, UiAutomationNamesEveryControl)
{
    ASSERT_TRUE(Uia.Loaded()) << "uiautomationcore.dll lacks its client functions";
    TUiaClient::HUIANODE Root = nullptr;
    ASSERT_EQ(Uia.Node(Window, &Root), S_OK);
    auto Shared = std::make_shared<TWalk>();
    Shared->Uia = Uia;
    Shared->Root = Root;
    HANDLE Thread =
        CreateThread(nullptr, 0, TWalk::Run, new std::shared_ptr<TWalk>(Shared), 0, nullptr);
    ASSERT_NE(Thread, nullptr);
    // A walk of a dozen controls takes well under a second where it works.
    const bool Answered = WaitForSingleObject(Thread, 30000) == WAIT_OBJECT_0;
    CloseHandle(Thread);

    if (OnWine80()) {
        EXPECT_FALSE(Answered) << "Wine " << WineVersion()
                               << " now walks Qt's UI Automation tree: check the controls' "
                                  "names here as everywhere else";
        if (!Answered) {
            // Stuck in the window's thread, which still answers sent messages
            // (it waits in SendMessage) but takes no posted one any more.
            PostMessageW(Window, WM_CLOSE, 0, 0);
            EXPECT_NE(WaitForSingleObject(Process.hProcess, 10000), WAIT_OBJECT_0)
                << "the walk is stuck, but not in the window's thread";
        }
        if (Answered)
            Uia.Release(Root);
        return; // the walk's thread keeps the root node while it is stuck
    }

    ASSERT_TRUE(Answered) << "walking the window's UI Automation tree does not return";
    Uia.Release(Root);
    ASSERT_EQ(Shared->Result, S_OK) << "UiaNavigate: " << Hex(Shared->Result);
    for (const TControl& Control : Controls) {
        SCOPED_TRACE(Control.AutomationId);
        const TElement* Element = nullptr;
        for (const TElement& Candidate : Shared->Found)
            if (Candidate.AutomationId == Control.AutomationId)
                Element = &Candidate;
        ASSERT_NE(Element, nullptr) << "not in the tree";
        EXPECT_EQ(Element->ControlType, Control.ControlType);
        EXPECT_EQ(Element->Name, Control.Name);
        EXPECT_EQ(Element->Description, Control.Description);
    }
}

TEST_F(TandemoWindow, UiAutomationComClient)
{
    IUnknown* Automation = nullptr;
    const HRESULT Result =
        CoCreateInstance(ClsidCUIAutomation, nullptr, CLSCTX_INPROC_SERVER, IidIUIAutomation,
                         reinterpret_cast<void**>(&Automation));
    if (Automation != nullptr)
        Automation->Release();
    if (OnWine80()) {
        EXPECT_EQ(Result, REGDB_E_CLASSNOTREG)
            << "Wine " << WineVersion() << " now has IUIAutomation: " << Hex(Result);
    } else {
        EXPECT_EQ(Result, S_OK) << Hex(Result);
    }
}

TEST_F(TandemoWindow, MsaaNamesTheWindowByItsTitle)
{
    IAccessible* Client = nullptr;
    HRESULT Result = AccessibleObjectFromWindow(Window, OBJID_CLIENT, IidIAccessible,
                                                reinterpret_cast<void**>(&Client));
    ASSERT_EQ(Result, S_OK) << "AccessibleObjectFromWindow: " << Hex(Result);
    VARIANT Self;
    VariantInit(&Self);
    Self.vt = VT_I4;
    Self.lVal = CHILDID_SELF;
    BSTR Name = nullptr;
    Result = Client->get_accName(Self, &Name);
    EXPECT_EQ(Result, S_OK) << Hex(Result);
    EXPECT_EQ(Utf8(Name), Utf8(Title));
    SysFreeString(Name);

    // The names the client's children carry.
    long Count = 0;
    EXPECT_EQ(Client->get_accChildCount(&Count), S_OK);
    std::vector<VARIANT> Children(std::size_t(Count > 0 ? Count : 0));
    long Got = 0;
    if (Count > 0) {
        EXPECT_EQ(AccessibleChildren(Client, 0, Count, Children.data(), &Got), S_OK);
    }
    std::vector<std::string> Names;
    for (long I = 0; I < Got; ++I) {
        BSTR ChildName = nullptr;
        if (Children[std::size_t(I)].vt == VT_DISPATCH) {
            IAccessible* Child = nullptr;
            if (SUCCEEDED(Children[std::size_t(I)].pdispVal->QueryInterface(
                    IidIAccessible, reinterpret_cast<void**>(&Child)))) {
                Child->get_accName(Self, &ChildName);
                Child->Release();
            }
        } else {
            Client->get_accName(Children[std::size_t(I)], &ChildName);
        }
        Names.push_back(Utf8(ChildName));
        SysFreeString(ChildName);
        VariantClear(&Children[std::size_t(I)]);
    }
    Client->Release();

    if (OnWine80()) {
        EXPECT_EQ(Count, 0) << "Wine " << WineVersion()
                            << " now shows the window's controls through MSAA: "
                               "check their names here as everywhere else";
        return;
    }
    for (const TControl& Control : Controls) {
        SCOPED_TRACE(Control.AutomationId);
        EXPECT_NE(std::find(Names.begin(), Names.end(), Control.Name), Names.end());
    }
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc > 1)
        Program = argv[1];
    return RUN_ALL_TESTS();
}
