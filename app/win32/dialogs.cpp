#include "app/win32/dialogs.h"

#include <commctrl.h>
#include <commdlg.h>

#include <vector>

#include "port/windows/windows_text.h"

namespace app {
namespace {

inline constexpr const wchar_t* kErrorCaption = L"Error";
inline constexpr const wchar_t* kShowDetails = L"Show Details...";
inline constexpr const wchar_t* kHideDetails = L"Hide Details...";
// A full name may be as long as the system's longest path, \\?\ form included.
constexpr std::size_t kFileNameChars = 32768;

}  // namespace

void ShowErrorDialog(HWND owner, const std::wstring& message, const std::wstring& details) {
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  config.dwFlags = owner != nullptr ? TDF_POSITION_RELATIVE_TO_WINDOW : 0;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = kErrorCaption;
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = message.c_str();
  if (!details.empty()) {
    config.pszExpandedInformation = details.c_str();
    config.pszCollapsedControlText = kShowDetails;
    config.pszExpandedControlText = kHideDetails;
  }
  if (SUCCEEDED(TaskDialogIndirect(&config, nullptr, nullptr, nullptr))) return;
  // The message box has no place for details: they follow the message.
  const std::wstring text = details.empty() ? message : message + L"\n\n" + details;
  MessageBoxW(owner, text.c_str(), kErrorCaption, MB_OK | MB_ICONERROR);
}

std::wstring FileDialogFilter(const program::FileDialogDescription& description) {
  std::wstring filter;
  for (const auto& entry : description.filters) {
    filter += port::WideFromUtf8(entry.name);
    filter.push_back(L'\0');
    filter += port::WideFromUtf8(entry.pattern);
    filter.push_back(L'\0');
  }
  filter.push_back(L'\0');
  return filter;
}

std::optional<std::wstring> ChooseFile(HWND owner, FileDialogKind kind,
                                       const program::FileDialogDescription& description) {
  const std::wstring filter = FileDialogFilter(description);
  const std::wstring directory = port::WideFromUtf8(description.initial_directory);
  const std::wstring extension = port::WideFromUtf8(description.default_extension);
  std::vector<wchar_t> name(kFileNameChars, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = static_cast<DWORD>(name.size());
  dialog.lpstrInitialDir = directory.empty() ? nullptr : directory.c_str();
  dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
  // The working directory stays where the program started, whatever folder the user visits.
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
  const BOOL chosen =
      kind == FileDialogKind::kSave ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
  if (!chosen) return std::nullopt;
  return std::wstring(name.data());
}

}  // namespace app
