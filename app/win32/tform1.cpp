#include "app/win32/tform1.h"

#include <commctrl.h>

#include <string_view>

#include "app/win32/control_ids.h"
#include "port/windows/windows_text.h"

namespace app {
namespace {

// The window class; the name the form has always had.
inline constexpr const wchar_t* kFormClass = L"TForm1";
// A fixed single border, a title bar with only the system menu and the close box.
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_CONTROLPARENT;
// The index of each font in fonts_.
enum FontSlot { kFormSlot, kGroupSlot, kAddressSlot, kLogSlot };

const wchar_t* SystemClass(ControlKind kind) {
  switch (kind) {
    case ControlKind::kGroupBox:
    case ControlKind::kRadioButton:
    case ControlKind::kPushButton:
      return WC_BUTTONW;
    case ControlKind::kLabel:
    case ControlKind::kImage:
      return WC_STATICW;
    case ControlKind::kMemo:
      return WC_EDITW;
    case ControlKind::kStatusBar:
      return STATUSCLASSNAMEW;
  }
  return WC_STATICW;
}

DWORD StyleOf(const FormControl& control, bool first_of_group) {
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  switch (control.kind) {
    case ControlKind::kGroupBox:
      return kChild | BS_GROUPBOX;
    case ControlKind::kRadioButton:
      // One group per group box: its first radio button starts it and takes the tab stop.
      return kChild | BS_AUTORADIOBUTTON | (first_of_group ? WS_GROUP | WS_TABSTOP : 0);
    case ControlKind::kPushButton:
      return kChild | BS_PUSHBUTTON | WS_TABSTOP;
    case ControlKind::kLabel:
      return kChild | SS_LEFT | SS_NOPREFIX;
    case ControlKind::kMemo:
      // Read-only for the user, lines wrapped at the edge, a flat one-pixel border.
      return kChild | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY |
             ES_AUTOVSCROLL;
    case ControlKind::kStatusBar:
      // Where the table puts it and no size grip: the form does not resize.
      return kChild | CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER;
    case ControlKind::kImage:
      // Owner-drawn and never drawn: no picture. Beneath its siblings and clipped by them, it
      // paints nothing over the group boxes it overlaps.
      return kChild | SS_OWNERDRAW | WS_CLIPSIBLINGS;
  }
  return kChild;
}

FontSlot SlotOf(const FormFont& font) {
  if (font == kGroupFont) return kGroupSlot;
  if (font == kAddressFont) return kAddressSlot;
  if (font == kLogFont) return kLogSlot;
  return kFormSlot;
}

HFONT MakeFont(const FormFont& font) {
  // A negative height asks for the character height in pixels, as the form's fonts are given.
  const std::wstring family = port::WideFromUtf8(font.family);
  const BYTE charset = font.central_european ? EASTEUROPE_CHARSET : DEFAULT_CHARSET;
  return CreateFontW(-font.pixels, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                     charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, family.c_str());
}

std::size_t IndexOf(const char* name) {
  for (std::size_t i = 0; i < kFormControls.size(); ++i)
    if (std::string_view(kFormControls[i].name) == name) return i;
  return kFormControls.size();
}

}  // namespace

TForm1::TForm1(port::LptPort::DriverFactory drivers, jtag::TickSource& ticks,
               const char* program_name, files::TrapImageSource trap_image,
               program::StepSettings steps)
    : commands_(std::move(drivers), ticks, std::move(trap_image), steps),
      ui_(*this, program_name) {}

TForm1::~TForm1() {
  if (form_ != nullptr) DestroyWindow(form_);
  for (HFONT font : fonts_)
    if (font != nullptr) DeleteObject(font);
}

HWND TForm1::Control(const char* name) const {
  const std::size_t index = IndexOf(name);
  return index < controls_.size() ? controls_[index] : nullptr;
}

bool TForm1::Create(HINSTANCE instance) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = FormProc;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));      // IDI_APPLICATION
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kFormClass;
  if (RegisterClassExW(&window_class) == 0) return false;

  // The client area is the form's size; the frame around it is the system's.
  RECT frame{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&frame, kFormStyle, FALSE, kFormExStyle);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  const std::wstring caption = port::WideFromUtf8(kFormCaption);
  form_ = CreateWindowExW(kFormExStyle, kFormClass, caption.c_str(), kFormStyle, x, y, width,
                          height, nullptr, nullptr, instance, this);
  if (form_ == nullptr || !CreateControls(instance)) return false;
  FormCreate();
  return true;
}

HFONT TForm1::FontFor(const FormFont& font) {
  HFONT& slot = fonts_[SlotOf(font)];
  if (slot == nullptr) slot = MakeFont(font);
  return slot;
}

bool TForm1::CreateControls(HINSTANCE instance) {
  SendMessageW(form_, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(kFormFont)), FALSE);
  const char* last_radio_parent = "";
  for (std::size_t i = 0; i < kFormControls.size(); ++i) {
    const FormControl& control = kFormControls[i];
    const bool on_form = std::string_view(control.parent) == kFormName;
    HWND parent = on_form ? form_ : Control(control.parent);
    const bool first_of_group = control.kind == ControlKind::kRadioButton &&
                                std::string_view(control.parent) != last_radio_parent;
    if (control.kind == ControlKind::kRadioButton) last_radio_parent = control.parent;
    const DWORD ex_style = control.kind == ControlKind::kGroupBox ? WS_EX_CONTROLPARENT : 0;
    const std::wstring caption = port::WideFromUtf8(control.caption);
    HWND window = CreateWindowExW(
        ex_style, SystemClass(control.kind), caption.c_str(), StyleOf(control, first_of_group),
        control.rect.x, control.rect.y, control.rect.width, control.rect.height, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(i))), instance, nullptr);
    if (window == nullptr) return false;
    controls_[i] = window;
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(control.font)), FALSE);
    switch (control.kind) {
      case ControlKind::kGroupBox:
        // The system's group box keeps its children's notifications; the form takes them.
        group_box_proc_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GroupBoxProc)));
        break;
      case ControlKind::kRadioButton:
        if (control.checked) SendMessageW(window, BM_SETCHECK, BST_CHECKED, 0);
        break;
      case ControlKind::kMemo:
        // No limit but memory: the edit control's default stops at 32767 characters.
        SendMessageW(window, EM_SETLIMITTEXT, 0, 0);
        break;
      case ControlKind::kStatusBar: {
        int panel_right_edges[] = {kStatusPanelWidth};
        SendMessageW(window, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(panel_right_edges));
        break;
      }
      case ControlKind::kImage:
        // Beneath the controls it overlaps, as a picture on the form would be.
        SetWindowPos(window, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        break;
      case ControlKind::kPushButton:
      case ControlKind::kLabel:
        break;
    }
  }
  ui_.ShowHelpText();
  return true;
}

void TForm1::FormCreate() {
  if (commands_.FormCreate(ui_)) return;
  // Without port access no command could do anything; the choices and the log stay usable.
  for (const char* name : kCommandButtons) EnableWindow(Control(name), FALSE);
}

void TForm1::Show(int how) {
  ShowWindow(form_, how);
  UpdateWindow(form_);
}

void TForm1::RunCommand(FormCommand command) {
  commands_.Click(command, ui_);
  if (commands_.CloseOwed()) PostMessageW(form_, WM_CLOSE, 0, 0);
}

void TForm1::OnClick(int id) {
  const int index = id - kFirstControlId;
  if (index < 0 || index >= static_cast<int>(kFormControls.size())) return;
  switch (kFormControls[static_cast<std::size_t>(index)].command) {
    case FormCommand::kConnect:
      Button5Click();
      break;
    case FormCommand::kErase:
      Button6Click();
      break;
    case FormCommand::kWrite:
      Button7Click();
      break;
    case FormCommand::kRead:
      Button8Click();
      break;
    case FormCommand::kNone:
      break;
  }
}

LRESULT CALLBACK TForm1::FormProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    form->form_ = window;
  }
  auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return form->Handle(message, wparam, lparam);
}

LRESULT CALLBACK TForm1::GroupBoxProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  HWND form_window = GetParent(window);
  auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(form_window, GWLP_USERDATA));
  switch (message) {
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return SendMessageW(form_window, message, wparam, lparam);
    case WM_ERASEBKGND: {
      // The system's group box paints only its frame and caption; the face inside is ours.
      RECT inside;
      GetClientRect(window, &inside);
      FillRect(reinterpret_cast<HDC>(wparam), &inside, GetSysColorBrush(COLOR_BTNFACE));
      return TRUE;
    }
    default:
      return CallWindowProcW(form->group_box_proc_, window, message, wparam, lparam);
  }
}

LRESULT TForm1::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wparam) == BN_CLICKED) OnClick(LOWORD(wparam));
      return 0;
    case WM_CTLCOLORSTATIC: {
      // The log is white, as a text pane is, though the user cannot type into it.
      auto* dc = reinterpret_cast<HDC>(wparam);
      const bool log = reinterpret_cast<HWND>(lparam) == Control("Memo1");
      const int colour = log ? COLOR_WINDOW : COLOR_BTNFACE;
      SetBkColor(dc, GetSysColor(colour));
      SetTextColor(dc, GetSysColor(log ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(colour));
    }
    case WM_CTLCOLORBTN:
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_DRAWITEM:
      return TRUE;  // Image1 has no picture
    case WM_CLOSE:
      // FormClose runs here; while a command runs the close waits for its end.
      if (commands_.CloseRequested()) DestroyWindow(form_);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(form_, GWLP_USERDATA, 0);
      form_ = nullptr;
      return 0;
    default:
      return DefWindowProcW(form_, message, wparam, lparam);
  }
}

}  // namespace app
