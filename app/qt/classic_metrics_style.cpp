#include "app/qt/classic_metrics_style.h"

#include <QStyleFactory>

namespace app {
namespace {

constexpr int kRadioIndicatorPixels = 13;  // the round indicator, width and height
constexpr int kRadioLabelGapPixels = 4;    // from the indicator to the caption

constexpr const char* kBaseStyle = "Windows";  // built into every Qt

}  // namespace

ClassicMetricsStyle::ClassicMetricsStyle()
    : QProxyStyle(QStyleFactory::create(QString::fromLatin1(kBaseStyle))) {}

int ClassicMetricsStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                     const QWidget* widget) const {
  switch (metric) {
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
      return kRadioIndicatorPixels;
    case PM_RadioButtonLabelSpacing:
      return kRadioLabelGapPixels;
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

}  // namespace app
