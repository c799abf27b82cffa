// The window's controls as the tool's users know them: every position, caption and font.
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QStatusBar>
#include <QStringList>

#include "app/classic_metrics_style.h"
#include "app/tform1.h"

namespace app {
namespace {

// The window: client area, caption, and a title bar with only the system menu and close box.
constexpr int kClientWidth = 262;
constexpr int kClientHeight = 370;
inline constexpr const char* kCaption = " ZELVOK   Jtag Prog ";
constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::WindowTitleHint |
                                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                         Qt::MSWindowsFixedSizeDialogHint;

// Fonts by family and pixel height; fontconfig maps the families to metric-compatible faces.
inline constexpr const char* kFormFontFamily = "MS Sans Serif";
constexpr int kFormFontPixels = 11;
inline constexpr const char* kGroupFontFamily = "Courier New";  // group boxes and their controls
constexpr int kGroupFontPixels = 14;
constexpr int kAddressFontPixels = 21;  // Label1, bold, in the group font's family
inline constexpr const char* kLogFontFamily = "Courier";
constexpr int kLogFontPixels = 12;

// Positions relative to the parent's client area: x, y, width, height.
constexpr QRect kGroupBox1Rect{1, 0, 260, 65};
constexpr QRect kF1Rect{8, 16, 125, 17};
constexpr QRect kF2Rect{8, 40, 125, 17};
constexpr QRect kGroupBox2Rect{1, 65, 260, 75};
constexpr QRect kL1Rect{8, 18, 49, 17};
constexpr QRect kL2Rect{8, 42, 49, 17};
constexpr QRect kButton5Rect{70, 18, 178, 17};
constexpr QRect kButton1Rect{70, 42, 178, 17};
constexpr QRect kGroupBox3Rect{1, 140, 260, 75};
constexpr QRect kButton8Rect{12, 18, 75, 17};
constexpr QRect kButton7Rect{92, 18, 75, 17};
constexpr QRect kButton6Rect{172, 18, 75, 17};
constexpr QRect kLabel1Rect{75, 44, 104, 23};
constexpr QRect kMemo1Rect{0, 220, 260, 130};
constexpr QRect kImage1Rect{260, 7, 90, 88};  // mostly beyond the client area; shows nothing
constexpr int kStatusBarHeight = 19;          // pasek, along the bottom, full width
constexpr int kStatusPanelWidth = 50;         // its one panel, always empty

// Captions, every blank as the users know them.
inline constexpr const char* kGroupBox1Caption = "Flash Kapasitesi";
inline constexpr const char* kF1Caption = "1MB(7FF00000)";
inline constexpr const char* kF2Caption = "2MB(7FE00000)";
inline constexpr const char* kGroupBox2Caption = "LPT Sec ve CPU ya Baglan ";
inline constexpr const char* kL1Caption = "LPT1";
inline constexpr const char* kL2Caption = "LPT2";
inline constexpr const char* kButton5Caption = "  CPU ya Baglan   ";
inline constexpr const char* kButton1Caption = "CPU Baglantisini kes";
inline constexpr const char* kGroupBox3Caption = "Flash islemleri ";
inline constexpr const char* kButton8Caption = " OKU ";
inline constexpr const char* kButton7Caption = " YAZ ";
inline constexpr const char* kButton6Caption = " SIL ";
inline constexpr const char* kLabel1Caption = "00000000";

// What the log shows until the first connect clears it.
inline constexpr const char* kHelpText[] = {
    "CPU 55xx  Islemcili Uydu Alici Flash Programlayicisi ",
    "",
    "1. Flash kapasitesini seciniz.   ",
    "2. PC Lpt baglantisini seciniz... ",
    "3. Cpu ya Baglan                 ",
    "4. Islemciyi otomatik olarak tanir programlama aktif olur",
    "      ",
    "                  ",
};

QFont PixelFont(const char* family, int pixels, QFont::StyleHint hint) {
  QFont font(QString::fromLatin1(family));
  font.setPixelSize(pixels);
  // Where no face of that family and no alias exists, stay with its kind of face.
  font.setStyleHint(hint);
  // Whole-pixel advances, 8 pixels a character in Courier New 14: the widths of the controls
  // were chosen for them, and fractional advances would push captions past their edges.
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

template <typename Control, typename Parent>
Control* Make(Parent* parent, const char* name, const QRect& rect) {
  auto* control = new Control(parent);
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(rect);
  return control;
}

template <typename Control, typename Parent>
Control* MakeCaptioned(Parent* parent, const char* name, const QRect& rect, const char* caption) {
  Control* control = Make<Control>(parent, name, rect);
  control->setText(QString::fromLatin1(caption));
  return control;
}

QGroupBox* MakeGroupBox(QWidget* parent, const char* name, const QRect& rect, const char* caption) {
  QGroupBox* box = Make<QGroupBox>(parent, name, rect);
  box->setTitle(QString::fromLatin1(caption));
  // Its controls take this font from it.
  box->setFont(PixelFont(kGroupFontFamily, kGroupFontPixels, QFont::TypeWriter));
  return box;
}

}  // namespace

void TForm1::CreateControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowFlags(kWindowFlags);
  setWindowTitle(QString::fromLatin1(kCaption));
  setFixedSize(kClientWidth, kClientHeight);
  setFont(PixelFont(kFormFontFamily, kFormFontPixels, QFont::SansSerif));

  GroupBox1 = MakeGroupBox(this, "GroupBox1", kGroupBox1Rect, kGroupBox1Caption);
  F1 = MakeCaptioned<QRadioButton>(GroupBox1, "F1", kF1Rect, kF1Caption);
  F2 = MakeCaptioned<QRadioButton>(GroupBox1, "F2", kF2Rect, kF2Caption);
  F1->setChecked(true);

  GroupBox2 = MakeGroupBox(this, "GroupBox2", kGroupBox2Rect, kGroupBox2Caption);
  L1 = MakeCaptioned<QRadioButton>(GroupBox2, "L1", kL1Rect, kL1Caption);
  L2 = MakeCaptioned<QRadioButton>(GroupBox2, "L2", kL2Rect, kL2Caption);
  L1->setChecked(true);
  Button5 = MakeCaptioned<QPushButton>(GroupBox2, "Button5", kButton5Rect, kButton5Caption);
  Button1 = MakeCaptioned<QPushButton>(GroupBox2, "Button1", kButton1Rect, kButton1Caption);

  GroupBox3 = MakeGroupBox(this, "GroupBox3", kGroupBox3Rect, kGroupBox3Caption);
  Button8 = MakeCaptioned<QPushButton>(GroupBox3, "Button8", kButton8Rect, kButton8Caption);
  Button7 = MakeCaptioned<QPushButton>(GroupBox3, "Button7", kButton7Rect, kButton7Caption);
  Button6 = MakeCaptioned<QPushButton>(GroupBox3, "Button6", kButton6Rect, kButton6Caption);
  Label1 = MakeCaptioned<QLabel>(GroupBox3, "Label1", kLabel1Rect, kLabel1Caption);
  QFont address = PixelFont(kGroupFontFamily, kAddressFontPixels, QFont::TypeWriter);
  address.setBold(true);
  Label1->setFont(address);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  // Qt keeps text as Unicode, so the log needs no character set of its own.
  Memo1 = Make<QPlainTextEdit>(this, "Memo1", kMemo1Rect);
  Memo1->setFont(PixelFont(kLogFontFamily, kLogFontPixels, QFont::TypeWriter));
  Memo1->setReadOnly(true);
  Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);  // no horizontal bar: long lines wrap
  Memo1->setFrameStyle(QFrame::Box | QFrame::Plain);    // the flat single-line border
  QStringList help;
  for (const char* line : kHelpText) help.append(QString::fromLatin1(line));
  ui_.SetLines(help);

  pasek = Make<QStatusBar>(
      this, "pasek", QRect(0, kClientHeight - kStatusBarHeight, kClientWidth, kStatusBarHeight));
  pasek->setSizeGripEnabled(false);
  auto* panel = new QLabel(pasek);
  panel->setObjectName(QStringLiteral("pasekPanel"));
  panel->setFixedWidth(kStatusPanelWidth);
  pasek->addWidget(panel);

  Image1 = Make<QLabel>(this, "Image1", kImage1Rect);

  // Made last, the style outlives the controls that use it when the window's children go.
  auto* classic_style = new ClassicMetricsStyle;
  classic_style->setParent(this);
  setStyle(classic_style);
  for (QWidget* child : findChildren<QWidget*>()) child->setStyle(classic_style);
}

}  // namespace app
