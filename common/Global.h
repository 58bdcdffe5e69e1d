#pragma once

// The shared protocol unit: command codes and sizes, records, text and date helpers, value tables.

#include "common/CommandTable.h"
#include "common/DateTime.h"
#include "common/Framer.h"
#include "common/QueryRecords.h"
#include "common/SessionRecords.h"
#include "common/ShortString.h"
#include "common/Values.h"
#include "common/Wire.h"
#include "common/WorkRecords.h"
