// A description header that reaches up into the catalog: the layering check must name it.
#pragma once

#include "catalog/catalogscreen.h"
