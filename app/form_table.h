// Form1 as its users know it, for every toolkit that draws it: the window's caption and size,
// each control's kind, parent, place, caption, font and state at start, and the help text.
// Each toolkit builds its controls from this table and nothing else, so that the Qt window and
// the Win32 window cannot drift apart. The names (Form1, Button5, Memo1, pasek, ...) are the
// window's own from its first version: keep them, they are how users and notes name the
// controls.
#pragma once

#include <array>
#include <span>

namespace app {

inline constexpr const char* kFormName = "Form1";
// One blank before the first word, three after it, one trailing.
inline constexpr const char* kFormCaption = " ZELVOK   Jtag Prog ";
inline constexpr int kClientWidth = 262;
inline constexpr int kClientHeight = 370;

// A font by family and character height in pixels (at 96 dots per inch).
struct FormFont {
  const char* family;
  int pixels;
  bool bold = false;
  // The log's face is set for Central European text (the Windows character set 238).
  bool central_european = false;
  bool operator==(const FormFont&) const = default;
};
inline constexpr FormFont kFormFont{"MS Sans Serif", 11};
// The group boxes and every control in them, but Label1.
inline constexpr FormFont kGroupFont{"Courier New", 14};
inline constexpr FormFont kAddressFont{"Courier New", 21, true};
inline constexpr FormFont kLogFont{"Courier", 12, false, true};

enum class ControlKind {
  kGroupBox,
  kRadioButton,  // one radio group per parent: the buttons of one group box
  kPushButton,
  kLabel,
  kMemo,       // the read-only log, vertical scroll bar, flat border, lines wrapped
  kStatusBar,  // along the bottom edge, full width; one empty panel
  kImage,      // no picture
};

// x, y, width, height in pixels, in the parent's client area.
struct FormRect {
  int x;
  int y;
  int width;
  int height;
  bool operator==(const FormRect&) const = default;
};

enum class FormCommand { kNone, kConnect, kErase, kWrite, kRead };

struct FormControl {
  const char* name;
  ControlKind kind;
  const char* parent;  // kFormName or a group box's name
  FormRect rect;
  const char* caption;  // every blank counts; empty for the memo, the status bar, the image
  FormFont font;
  bool checked;         // radio buttons at start
  FormCommand command;  // what a click runs
};

inline constexpr int kStatusBarHeight = 19;
inline constexpr int kStatusPanelWidth = 50;

// In creation order: a parent before its children. Image1 lies mostly beyond the client area,
// as it always has; it shows nothing.
inline constexpr std::array<FormControl, 16> kFormControls{{
    {"GroupBox1",
     ControlKind::kGroupBox,
     kFormName,
     {1, 0, 260, 65},
     "Flash Kapasitesi",
     kGroupFont,
     false,
     FormCommand::kNone},
    {"F1",
     ControlKind::kRadioButton,
     "GroupBox1",
     {8, 16, 125, 17},
     "1MB(7FF00000)",
     kGroupFont,
     true,
     FormCommand::kNone},
    {"F2",
     ControlKind::kRadioButton,
     "GroupBox1",
     {8, 40, 125, 17},
     "2MB(7FE00000)",
     kGroupFont,
     false,
     FormCommand::kNone},
    {"GroupBox2",
     ControlKind::kGroupBox,
     kFormName,
     {1, 65, 260, 75},
     "LPT Sec ve CPU ya Baglan ",
     kGroupFont,
     false,
     FormCommand::kNone},
    {"L1",
     ControlKind::kRadioButton,
     "GroupBox2",
     {8, 18, 49, 17},
     "LPT1",
     kGroupFont,
     true,
     FormCommand::kNone},
    {"L2",
     ControlKind::kRadioButton,
     "GroupBox2",
     {8, 42, 49, 17},
     "LPT2",
     kGroupFont,
     false,
     FormCommand::kNone},
    {"Button5",
     ControlKind::kPushButton,
     "GroupBox2",
     {70, 18, 178, 17},
     "  CPU ya Baglan   ",
     kGroupFont,
     false,
     FormCommand::kConnect},
    // Button1 runs nothing: a click changes nothing.
    {"Button1",
     ControlKind::kPushButton,
     "GroupBox2",
     {70, 42, 178, 17},
     "CPU Baglantisini kes",
     kGroupFont,
     false,
     FormCommand::kNone},
    {"GroupBox3",
     ControlKind::kGroupBox,
     kFormName,
     {1, 140, 260, 75},
     "Flash islemleri ",
     kGroupFont,
     false,
     FormCommand::kNone},
    {"Button8",
     ControlKind::kPushButton,
     "GroupBox3",
     {12, 18, 75, 17},
     " OKU ",
     kGroupFont,
     false,
     FormCommand::kRead},
    {"Button7",
     ControlKind::kPushButton,
     "GroupBox3",
     {92, 18, 75, 17},
     " YAZ ",
     kGroupFont,
     false,
     FormCommand::kWrite},
    {"Button6",
     ControlKind::kPushButton,
     "GroupBox3",
     {172, 18, 75, 17},
     " SIL ",
     kGroupFont,
     false,
     FormCommand::kErase},
    {"Label1",
     ControlKind::kLabel,
     "GroupBox3",
     {75, 44, 104, 23},
     "00000000",
     kAddressFont,
     false,
     FormCommand::kNone},
    {"Memo1",
     ControlKind::kMemo,
     kFormName,
     {0, 220, 260, 130},
     "",
     kLogFont,
     false,
     FormCommand::kNone},
    {"pasek",
     ControlKind::kStatusBar,
     kFormName,
     {0, kClientHeight - kStatusBarHeight, kClientWidth, kStatusBarHeight},
     "",
     kFormFont,
     false,
     FormCommand::kNone},
    {"Image1",
     ControlKind::kImage,
     kFormName,
     {260, 7, 90, 88},
     "",
     kFormFont,
     false,
     FormCommand::kNone},
}};

// The buttons that FormCreate disables when the port cannot be had: the four commands.
inline constexpr std::array<const char*, 4> kCommandButtons{"Button5", "Button6", "Button7",
                                                            "Button8"};

// What the log shows until the first connect clears it: eight lines, every blank counts.
inline constexpr std::array<const char*, 8> kHelpText{
    "CPU 55xx  Islemcili Uydu Alici Flash Programlayicisi ",
    "",
    "1. Flash kapasitesini seciniz.   ",
    "2. PC Lpt baglantisini seciniz... ",
    "3. Cpu ya Baglan                 ",
    "4. Islemciyi otomatik olarak tanir programlama aktif olur",
    "      ",
    "                  ",
};

// The control called `name`, or null.
const FormControl* FindFormControl(const char* name);

}  // namespace app
