// The factory AlgoCreate uses. The device unit provides the module's own; the stand-in and
// tests may install another to run the start-up protocol with a different object.
#pragma once

#include "KXAlgorithm.h"

using AlgoFactory = KXAlgorithm* (*)();

// Installs f (null: the device unit's own factory); answers the previous one.
AlgoFactory SetAlgoFactory(AlgoFactory f);
