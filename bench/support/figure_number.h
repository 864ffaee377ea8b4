// How the performance table writes a figure: three significant digits at
// most, fewer decimals as the number grows.
#pragma once
#include <cstdio>
#include <string>

namespace foliant::bench {

inline std::string FigureNumber(double v) {
  char text[32];
  const char* format = v >= 100 ? "%.0f" : v >= 10 ? "%.1f" : v >= 1 ? "%.2f" : "%.3f";
  std::snprintf(text, sizeof text, format, v);
  return text;
}

}  // namespace foliant::bench
