#pragma once
// What the month calculation could not work with, told to the operator in his language.

#include "app/calculation/engine/month.h"

#include <QString>

namespace tessaly::calculation {

QString Calc_Error_Text(const calc::CalcError& e);

} // namespace tessaly::calculation
