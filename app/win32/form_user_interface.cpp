#include "app/win32/form_user_interface.h"

#include <cstdio>

#include "app/form_table.h"
#include "app/win32/dialogs.h"
#include "app/win32/tform1.h"
#include "port/windows/windows_text.h"

namespace app {
namespace {

inline constexpr const wchar_t* kLineEnd = L"\r\n";  // how the edit control separates lines

void AppendText(HWND edit, const std::wstring& text) {
  const auto end = static_cast<WPARAM>(GetWindowTextLengthW(edit));
  SendMessageW(edit, EM_SETSEL, end, static_cast<LPARAM>(end));
  SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

std::optional<std::string> ToFileName(const std::optional<std::wstring>& chosen) {
  if (!chosen) return std::nullopt;
  return port::Utf8FromWide(*chosen);
}

}  // namespace

void FormUserInterface::AppendLog(const std::string& line) {
  std::wstring text = log_has_lines_ ? kLineEnd : L"";
  text += port::WideFromUtf8(line);
  AppendText(form_.Control("Memo1"), text);
  log_has_lines_ = true;
}

void FormUserInterface::ClearLog() {
  SetWindowTextW(form_.Control("Memo1"), L"");
  log_has_lines_ = false;
}

void FormUserInterface::ShowHelpText() {
  std::wstring text;
  for (std::size_t i = 0; i < kHelpText.size(); ++i) {
    if (i > 0) text += kLineEnd;
    text += port::WideFromUtf8(kHelpText[i]);
  }
  SetWindowTextW(form_.Control("Memo1"), text.c_str());
  log_has_lines_ = true;
}

void FormUserInterface::SetAddressDisplay(const std::string& text) {
  SetWindowTextW(form_.Control("Label1"), port::WideFromUtf8(text).c_str());
}

void FormUserInterface::ProcessPendingEvents() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // The main loop ends the program; it must see the quit too.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (IsDialogMessageW(form_.Handle(), &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

HWND FormUserInterface::DialogOwner() const {
  return IsWindowVisible(form_.Handle()) ? form_.Handle() : nullptr;
}

std::optional<std::string> FormUserInterface::ChooseSaveFile(
    const program::FileDialogDescription& description) {
  return ToFileName(ChooseFile(DialogOwner(), FileDialogKind::kSave, description));
}

std::optional<std::string> FormUserInterface::ChooseOpenFile(
    const program::FileDialogDescription& description) {
  return ToFileName(ChooseFile(DialogOwner(), FileDialogKind::kOpen, description));
}

void FormUserInterface::ShowError(const std::string& message, const std::string& details) {
  ShowErrorDialog(DialogOwner(), port::WideFromUtf8(message), port::WideFromUtf8(details));
}

void FormUserInterface::ReportSystemError(const std::string& reason) {
  // A window program started from Explorer has no stderr; one started from a console or a
  // script has, and the reason is for it.
  std::fprintf(stderr, "%s: %s\n", program_name_, reason.c_str());
  std::fflush(stderr);
}

bool FormUserInterface::Checked(const char* name) const {
  return SendMessageW(form_.Control(name), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool FormUserInterface::Capacity1MbChecked() {
  return Checked("F1");
}
bool FormUserInterface::Capacity2MbChecked() {
  return Checked("F2");
}
bool FormUserInterface::Lpt1Checked() {
  return Checked("L1");
}
bool FormUserInterface::Lpt2Checked() {
  return Checked("L2");
}

}  // namespace app
