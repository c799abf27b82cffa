// Reads and drives the running Win32 window from outside, as a user would through the screen:
// a console program that runs its steps in order and prints what it reads, one row a line, for
// scripts/test-windows.sh to compare. Every wait has a deadline; a step that cannot be done
// prints "probe: ..." on stderr and ends the probe with 1.
//   window_probe STEP...
// Steps:
//   wait-window           the form (class TForm1), shown or not yet shown
//   wait-visible          until the form shows
//   form                  "Form1|client W,H|STYLE|centred"
//   controls              "NAME|CLASS|X,Y,W,H|PARENT|CAPTION|enabled|checked|KIND" per control
//   status-parts          "pasek|parts N|RIGHT..." (the status bar's panels)
//   log                   "log|LINE" per line of Memo1
//   label                 "label|TEXT" (Label1)
//   click NAME            presses the control (BM_CLICK, posted: the probe never waits on it)
//   wait-dialog CAPTION   a dialog of the form's process with that caption
//   dialog-texts          "dialog|CLASS|TEXT|shown" per control of the dialog
//   dialog-press TEXT     presses the dialog's button with that caption
//   file PATH             types PATH into the open or save dialog and confirms it
//   wait-log LINE         until Memo1 has LINE as a line
//   wait-count LINE N     until Memo1 has LINE as N lines or more
//   count LINE            "count|LINE|N": how many lines of Memo1 are LINE now
//   command NAME          the control's click as its handler receives it, disabled or not
//   outer                 "outer|X,Y,W,H": the window on the screen, frame included
//   wait-label-not TEXT   until Label1 shows something else
//   close                 asks the form to close (WM_CLOSE, posted)
//   alive                 "alive|yes" or "alive|no"
//   wait-gone             until the form's window is gone
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/form_table.h"
#include "app/win32/control_ids.h"

namespace {

constexpr ULONGLONG kDeadlineMs = 120000;  // a simulated 2 MB read under wine fits well inside
constexpr DWORD kPollMs = 20;
constexpr int kFileNameCombo = 0x47C;  // cmb13: the file name of the explorer-style dialogs
constexpr int kFileNameEdit = 0x480;   // edt1: the same in the old style

HWND g_form = nullptr;
HWND g_dialog = nullptr;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "probe: %s\n", why.c_str());
  std::exit(1);
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::wstring Wide(const std::string& text) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// The text through WM_GETTEXT, which the system carries across processes.
std::wstring TextOf(HWND window) {
  const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const auto got =
      SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(got));
  return text;
}

std::string ClassOf(HWND window) {
  wchar_t name[128] = {};
  GetClassNameW(window, name, 128);
  return Utf8(name);
}

void WaitFor(const std::string& what, const std::function<bool()>& done) {
  const ULONGLONG deadline = GetTickCount64() + kDeadlineMs;
  while (!done()) {
    if (GetTickCount64() > deadline) Fail("timed out waiting for " + what);
    Sleep(kPollMs);
  }
}

// The form found by wait-window, or found now: each probe run starts anew.
HWND Form() {
  if (g_form == nullptr) g_form = FindWindowW(L"TForm1", nullptr);
  if (g_form == nullptr) Fail("no form");
  return g_form;
}

HWND ControlNamed(const std::string& name) {
  for (std::size_t i = 0; i < app::kFormControls.size(); ++i) {
    if (name != app::kFormControls[i].name) continue;
    HWND parent = Form();
    const std::string parent_name = app::kFormControls[i].parent;
    if (parent_name != app::kFormName) parent = ControlNamed(parent_name);
    HWND control = GetDlgItem(parent, app::ControlId(i));
    if (control == nullptr) Fail("no control " + name);
    return control;
  }
  Fail("no such control in the table: " + name);
}

std::vector<std::string> Lines(const std::wstring& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(L"\r\n", start);
    lines.push_back(Utf8(text.substr(start, end == std::wstring::npos ? end : end - start)));
    if (end == std::wstring::npos) break;
    start = end + 2;
  }
  return lines;
}

std::string Kind(HWND window) {
  const auto style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
  const std::string name = ClassOf(window);
  std::string kind;
  if (name == "Button") {
    switch (style & BS_TYPEMASK) {
      case BS_GROUPBOX:
        return "group box";
      case BS_AUTORADIOBUTTON:
        return (style & WS_GROUP) ? "radio, starts a group" : "radio";
      case BS_PUSHBUTTON:
      case BS_DEFPUSHBUTTON:
        return "push";
      default:
        return "button style " + std::to_string(style & BS_TYPEMASK);
    }
  }
  if (name == "Edit") {
    kind = "edit";
    if (style & ES_MULTILINE) kind += ", multi-line";
    if (style & ES_READONLY) kind += ", read-only";
    if (style & WS_VSCROLL) kind += ", vertical scroll bar";
    if (style & WS_HSCROLL) kind += ", horizontal scroll bar";
    if (style & ES_AUTOHSCROLL) kind += ", no wrap";
    // The edit control draws a WS_BORDER itself, as one flat line; a client edge is 3-D.
    kind += (ex_style & WS_EX_CLIENTEDGE) ? ", 3-D edge" : ", flat";
    return kind;
  }
  if (name == "Static") return (style & SS_TYPEMASK) == SS_OWNERDRAW ? "picture" : "text";
  return "";
}

void PrintForm() {
  HWND form = Form();
  RECT client;
  GetClientRect(form, &client);
  const auto style = static_cast<DWORD>(GetWindowLongW(form, GWL_STYLE));
  std::string traits;
  const auto add = [&](bool on, const char* what) {
    if (!on) return;
    if (!traits.empty()) traits += ", ";
    traits += what;
  };
  add((style & WS_CAPTION) == WS_CAPTION, "caption");
  add(style & WS_SYSMENU, "system menu");
  add(style & WS_MINIMIZEBOX, "minimize box");
  add(style & WS_MAXIMIZEBOX, "maximize box");
  add(style & WS_THICKFRAME, "sizing border");
  RECT outer;
  GetWindowRect(form, &outer);
  const int dx = (outer.left + outer.right) - GetSystemMetrics(SM_CXSCREEN);
  const int dy = (outer.top + outer.bottom) - GetSystemMetrics(SM_CYSCREEN);
  const bool centred = dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
  std::printf("%s|%s|client %ld,%ld|%s|%s\n", ClassOf(form).c_str(), Utf8(TextOf(form)).c_str(),
              client.right, client.bottom, traits.c_str(), centred ? "centred" : "not centred");
}

void PrintControls() {
  for (std::size_t i = 0; i < app::kFormControls.size(); ++i) {
    const app::FormControl& row = app::kFormControls[i];
    HWND control = ControlNamed(row.name);
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    const bool checked =
        SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED && ClassOf(control) == "Button";
    // The log's lines are read with "log"; here its line ends show as \r\n.
    std::string caption = Utf8(TextOf(control));
    for (std::size_t at = 0; (at = caption.find("\r\n", at)) != std::string::npos; at += 4)
      caption.replace(at, 2, "\\r\\n");
    std::printf("%s|%s|%ld,%ld,%ld,%ld|%s|%s|%s|%s|%s\n", row.name, ClassOf(control).c_str(),
                rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, row.parent,
                caption.c_str(), IsWindowEnabled(control) ? "enabled" : "disabled",
                checked ? "checked" : "-", Kind(control).c_str());
  }
}

// SB_GETPARTS writes into the caller's memory: here, memory lent in the window's process.
void PrintStatusParts() {
  HWND bar = ControlNamed("pasek");
  DWORD process_id = 0;
  GetWindowThreadProcessId(bar, &process_id);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ, FALSE, process_id);
  if (process == nullptr) Fail("cannot open the window's process");
  constexpr int kMostParts = 8;
  void* remote =
      VirtualAllocEx(process, nullptr, sizeof(int) * kMostParts, MEM_COMMIT, PAGE_READWRITE);
  const auto parts = SendMessageW(bar, SB_GETPARTS, kMostParts, reinterpret_cast<LPARAM>(remote));
  int edges[kMostParts] = {};
  SIZE_T read = 0;
  ReadProcessMemory(process, remote, edges, sizeof edges, &read);
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  std::printf("pasek|parts %ld", static_cast<long>(parts));
  for (int i = 0; i < parts && i < kMostParts; ++i) std::printf("|%d", edges[i]);
  std::printf("|%s\n", Utf8(TextOf(bar)).c_str());
}

std::vector<std::string> LogLines() {
  return Lines(TextOf(ControlNamed("Memo1")));
}

struct DialogSearch {
  std::wstring caption;  // empty: a file dialog, found by its file name control
  DWORD process;
  HWND found;
};

// Enumeration callbacks are WINAPI, which a lambda cannot be on 32-bit Windows.
BOOL CALLBACK MatchDialog(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<DialogSearch*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != search->process || window == g_form || !IsWindowVisible(window)) return TRUE;
  const bool match = search->caption.empty() ? GetDlgItem(window, kFileNameCombo) != nullptr ||
                                                   GetDlgItem(window, kFileNameEdit) != nullptr
                                             : TextOf(window) == search->caption;
  if (!match) return TRUE;
  search->found = window;
  return FALSE;
}

HWND FindDialog(const std::wstring& caption) {
  DialogSearch search{caption, 0, nullptr};
  GetWindowThreadProcessId(Form(), &search.process);
  EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
  return TRUE;
}

std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> all;
  EnumChildWindows(parent, CollectWindow, reinterpret_cast<LPARAM>(&all));
  return all;
}

void Press(HWND button) {
  PostMessageW(button, BM_CLICK, 0, 0);
}

void FillFileDialog(const std::string& path) {
  HWND dialog = nullptr;
  HWND name = nullptr;
  WaitFor("a file dialog", [&] { return (dialog = FindDialog(L"")) != nullptr; });
  name = GetDlgItem(dialog, kFileNameCombo);
  if (name == nullptr) name = GetDlgItem(dialog, kFileNameEdit);
  const std::wstring wide = Wide(path);
  SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  WaitFor("the file dialog to close",
          [&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); });
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string step = argv[i];
    const auto argument = [&]() -> std::string {
      if (i + 1 >= argc) Fail(step + " wants an argument");
      return argv[++i];
    };
    if (step == "wait-window") {
      WaitFor("the form", [] { return (g_form = FindWindowW(L"TForm1", nullptr)) != nullptr; });
    } else if (step == "wait-visible") {
      WaitFor("the form to show", [] { return IsWindowVisible(Form()) != FALSE; });
    } else if (step == "form") {
      PrintForm();
    } else if (step == "controls") {
      PrintControls();
    } else if (step == "status-parts") {
      PrintStatusParts();
    } else if (step == "log") {
      for (const std::string& line : LogLines()) std::printf("log|%s\n", line.c_str());
    } else if (step == "label") {
      std::printf("label|%s\n", Utf8(TextOf(ControlNamed("Label1"))).c_str());
    } else if (step == "click") {
      Press(ControlNamed(argument()));
    } else if (step == "wait-dialog") {
      const std::wstring caption = Wide(argument());
      WaitFor("the dialog " + Utf8(caption),
              [&] { return (g_dialog = FindDialog(caption)) != nullptr; });
    } else if (step == "dialog-texts") {
      if (g_dialog == nullptr) Fail("no dialog: wait-dialog first");
      for (HWND control : Descendants(g_dialog)) {
        const std::wstring text = TextOf(control);
        if (text.empty()) continue;
        std::printf("dialog|%s|%s|%s\n", ClassOf(control).c_str(), Utf8(text).c_str(),
                    IsWindowVisible(control) ? "shown" : "hidden");
      }
    } else if (step == "dialog-press") {
      if (g_dialog == nullptr) Fail("no dialog: wait-dialog first");
      const std::wstring caption = Wide(argument());
      HWND button = nullptr;
      for (HWND control : Descendants(g_dialog))
        if (ClassOf(control) == "Button" && TextOf(control) == caption) button = control;
      if (button == nullptr) Fail("no button " + Utf8(caption) + " in the dialog");
      Press(button);
    } else if (step == "file") {
      FillFileDialog(argument());
    } else if (step == "wait-log") {
      const std::string line = argument();
      WaitFor("the log line " + line, [&] {
        for (const std::string& l : LogLines())
          if (l == line) return true;
        return false;
      });
    } else if (step == "wait-count") {
      const std::string line = argument();
      const int count = std::atoi(argument().c_str());
      WaitFor(std::to_string(count) + " log lines " + line, [&] {
        int seen = 0;
        for (const std::string& l : LogLines()) seen += l == line;
        return seen >= count;
      });
    } else if (step == "count") {
      const std::string line = argument();
      int seen = 0;
      for (const std::string& l : LogLines()) seen += l == line;
      std::printf("count|%s|%d\n", line.c_str(), seen);
    } else if (step == "command") {
      HWND control = ControlNamed(argument());
      PostMessageW(Form(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), BN_CLICKED),
                   reinterpret_cast<LPARAM>(control));
    } else if (step == "outer") {
      RECT outer;
      GetWindowRect(Form(), &outer);
      std::printf("outer|%ld,%ld,%ld,%ld\n", outer.left, outer.top, outer.right - outer.left,
                  outer.bottom - outer.top);
    } else if (step == "wait-label-not") {
      const std::wstring text = Wide(argument());
      WaitFor("Label1 to change", [&] { return TextOf(ControlNamed("Label1")) != text; });
    } else if (step == "close") {
      PostMessageW(Form(), WM_CLOSE, 0, 0);
    } else if (step == "alive") {
      std::printf("alive|%s\n", IsWindow(Form()) ? "yes" : "no");
    } else if (step == "wait-gone") {
      WaitFor("the form to go", [] { return IsWindow(Form()) == FALSE; });
    } else {
      Fail("unknown step " + step);
    }
    std::fflush(stdout);
  }
  return 0;
}
