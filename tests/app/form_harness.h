// A Form1 over a chosen set of port drivers, with a tick counter that never sleeps and
// dialogs that answer at once; and the board setups the window tests run it on.
#pragma once

#include <QPlainTextEdit>
#include <QStringList>
#include <QTextBlock>
#include <memory>
#include <string>

#include "app/qt/tform1.h"
#include "sim/simulated_pc.h"
#include "tests/app/fake_dialogs.h"
#include "tests/support/built_trap.h"
#include "tests/support/fake_ui.h"
#include "tests/support/recording_port.h"

namespace app_tests {

// The eight help-text lines, as the users have always read them.
inline QStringList HelpText() {
  return {
      QStringLiteral("CPU 55xx  Islemcili Uydu Alici Flash Programlayicisi "),
      QString(),
      QStringLiteral("1. Flash kapasitesini seciniz.   "),
      QStringLiteral("2. PC Lpt baglantisini seciniz... "),
      QStringLiteral("3. Cpu ya Baglan                 "),
      QStringLiteral("4. Islemciyi otomatik olarak tanir programlama aktif olur"),
      QString(6, QLatin1Char(' ')),
      QString(18, QLatin1Char(' ')),
  };
}

// Memo1's lines, one per text block.
inline QStringList LogLines(const app::TForm1& form) {
  QStringList lines;
  for (QTextBlock block = form.Memo1->document()->begin(); block.isValid(); block = block.next())
    lines.append(block.text());
  return lines;
}

struct FormHarness {
  // `board_ticks`: the clock to run on, a tick counter that never sleeps when null.
  explicit FormHarness(port::LptPort::DriverFactory drivers,
                       files::TrapImageSource trap = files::SearchedTrapImage(),
                       program::StepSettings steps = {}, jtag::TickSource* board_ticks = nullptr)
      : form(std::move(drivers), board_ticks != nullptr ? *board_ticks : ticks, dialogs,
             std::move(trap), steps) {}
  testing_support::FakeTicks ticks;
  FakeDialogs dialogs;
  app::TForm1 form;
};

// The window over the simulated PC as zelvok-jtag-sim builds it: a board on LPT1 that runs the
// project's trap handler, no cable on LPT2, the board's time; the steps as ZELVOK_LINK would
// give them.
struct FormOnSimBoards {
  explicit FormOnSimBoards(program::StepSettings steps = {})
      : window(pc.Drivers(), testing_support::BuiltTrapImage(), steps, &pc.Ticks()) {}
  sim::SimulatedPc pc;
  sim::SimBoards& boards = pc.boards;
  FormHarness window;
};

// Drivers that grant every port and record every access in one shared record.
inline port::LptPort::DriverFactory RecordingDrivers(
    const std::shared_ptr<testing_support::PortRecord>& record) {
  return [record] {
    std::vector<std::unique_ptr<port::PortDriver>> drivers;
    drivers.push_back(std::make_unique<testing_support::RecordingDriver>(record));
    return drivers;
  };
}

struct FormOnRecordingPort {
  FormOnRecordingPort()
      : record(std::make_shared<testing_support::PortRecord>()), window(RecordingDrivers(record)) {}
  std::shared_ptr<testing_support::PortRecord> record;
  FormHarness window;
};

}  // namespace app_tests
