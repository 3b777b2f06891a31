#pragma once
// The 53 named hatch patterns of the text brush, each an 8×8 cell of our own drawing (Qt has
// only a handful of patterns). A row is one byte, its highest bit leftmost; a set bit takes the
// fore colour.
#include <QColor>
#include <QImage>
#include <QString>
#include <array>
#include <cstdint>

namespace Hatch {

inline constexpr int Count = 53;
// The names in their list order, as the list shows them (each with one trailing blank).
QString Name(int index);
const std::array<std::uint8_t, 8>& Pattern(int index);
// One cell in the two colours; a null image for an index outside the table.
QImage Cell(int index, const QColor& fore, const QColor& back);

}  // namespace Hatch
