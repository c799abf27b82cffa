// The window's controls as the tool's users know them: every position, caption and font.
#include <QAbstractButton>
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

#include <type_traits>

#include "app/form_table.h"
#include "app/qt/classic_metrics_style.h"
#include "app/qt/tform1.h"

namespace app {
namespace {

// A title bar with only the system menu and close box, and a border that does not resize.
constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::WindowTitleHint |
                                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                         Qt::MSWindowsFixedSizeDialogHint;

// The form table's row of the control `name`.
const FormControl& Row(const char* name) {
  return *FindFormControl(name);
}

QRect RectOf(const FormControl& control) {
  return {control.rect.x, control.rect.y, control.rect.width, control.rect.height};
}

// Fonts by family and pixel height; fontconfig maps the families to metric-compatible faces.
// Qt keeps text as Unicode, so the log needs no character set of its own.
QFont PixelFont(const FormFont& face, QFont::StyleHint hint) {
  QFont font(QString::fromLatin1(face.family));
  font.setPixelSize(face.pixels);
  font.setBold(face.bold);
  // Where no face of that family and no alias exists, stay with its kind of face.
  font.setStyleHint(hint);
  // Whole-pixel advances, 8 pixels a character in Courier New 14: the widths of the controls
  // were chosen for them, and fractional advances would push captions past their edges.
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

template <typename Control, typename Parent>
Control* Make(Parent* parent, const char* name) {
  const FormControl& row = Row(name);
  auto* control = new Control(parent);
  control->setObjectName(QString::fromLatin1(row.name));
  control->setGeometry(RectOf(row));
  return control;
}

template <typename Control, typename Parent>
Control* MakeCaptioned(Parent* parent, const char* name) {
  Control* control = Make<Control>(parent, name);
  control->setText(QString::fromLatin1(Row(name).caption));
  if constexpr (std::is_base_of_v<QAbstractButton, Control>) control->setChecked(Row(name).checked);
  return control;
}

QGroupBox* MakeGroupBox(QWidget* parent, const char* name) {
  QGroupBox* box = Make<QGroupBox>(parent, name);
  box->setTitle(QString::fromLatin1(Row(name).caption));
  // Its controls take this font from it.
  box->setFont(PixelFont(Row(name).font, QFont::TypeWriter));
  return box;
}

}  // namespace

void TForm1::CreateControls() {
  setObjectName(QString::fromLatin1(kFormName));
  setWindowFlags(kWindowFlags);
  setWindowTitle(QString::fromLatin1(kFormCaption));
  setFixedSize(kClientWidth, kClientHeight);
  setFont(PixelFont(kFormFont, QFont::SansSerif));

  GroupBox1 = MakeGroupBox(this, "GroupBox1");
  F1 = MakeCaptioned<QRadioButton>(GroupBox1, "F1");
  F2 = MakeCaptioned<QRadioButton>(GroupBox1, "F2");

  GroupBox2 = MakeGroupBox(this, "GroupBox2");
  L1 = MakeCaptioned<QRadioButton>(GroupBox2, "L1");
  L2 = MakeCaptioned<QRadioButton>(GroupBox2, "L2");
  Button5 = MakeCaptioned<QPushButton>(GroupBox2, "Button5");
  Button1 = MakeCaptioned<QPushButton>(GroupBox2, "Button1");

  GroupBox3 = MakeGroupBox(this, "GroupBox3");
  Button8 = MakeCaptioned<QPushButton>(GroupBox3, "Button8");
  Button7 = MakeCaptioned<QPushButton>(GroupBox3, "Button7");
  Button6 = MakeCaptioned<QPushButton>(GroupBox3, "Button6");
  Label1 = MakeCaptioned<QLabel>(GroupBox3, "Label1");
  Label1->setFont(PixelFont(Row("Label1").font, QFont::TypeWriter));
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  Memo1 = Make<QPlainTextEdit>(this, "Memo1");
  Memo1->setFont(PixelFont(Row("Memo1").font, QFont::TypeWriter));
  Memo1->setReadOnly(true);
  Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);  // no horizontal bar: long lines wrap
  Memo1->setFrameStyle(QFrame::Box | QFrame::Plain);    // the flat single-line border
  QStringList help;
  for (const char* line : kHelpText) help.append(QString::fromLatin1(line));
  ui_.SetLines(help);

  pasek = Make<QStatusBar>(this, "pasek");
  pasek->setSizeGripEnabled(false);
  auto* panel = new QLabel(pasek);
  panel->setObjectName(QStringLiteral("pasekPanel"));
  panel->setFixedWidth(kStatusPanelWidth);
  pasek->addWidget(panel);

  Image1 = Make<QLabel>(this, "Image1");

  // Made last, the style outlives the controls that use it when the window's children go.
  auto* classic_style = new ClassicMetricsStyle;
  classic_style->setParent(this);
  setStyle(classic_style);
  for (QWidget* child : findChildren<QWidget*>()) child->setStyle(classic_style);
}

}  // namespace app
