// The Win32 window's modal dialogs: the error box as a task dialog (comctl32 6) and the
// system's open and save dialogs. Each call returns only when the user has closed the dialog.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "program/user_interface.h"

namespace app {

// Caption "Error", the error icon, the message and a single OK; `details`, when not empty,
// behind "Show Details...". Falls back to the system's message box where no task dialog can be
// had, so that the message is never lost.
void ShowErrorDialog(HWND owner, const std::wstring& message, const std::wstring& details);

// The filter list as the file dialogs take it: "name\0pattern\0" for each, then a second NUL.
std::wstring FileDialogFilter(const program::FileDialogDescription& description);

enum class FileDialogKind { kOpen, kSave };

// The chosen file's full name, or nothing when the user cancelled. Any name may be typed into
// the open dialog (the write command itself reports a file it cannot open); the save dialog
// replaces an existing file without asking, as the read overwrites its target by design.
std::optional<std::wstring> ChooseFile(HWND owner, FileDialogKind kind,
                                       const program::FileDialogDescription& description);

}  // namespace app
