#pragma once
// Keeping the user's place (TCustomDBGridKv's position keeping in Position.cpp): the current
// record is remembered by a bookmark or by key values together with its distance from an anchor,
// and restored after a search, an export or an import walked the dataset. Also the wheel, record
// numbers of data rows, the in-memory table's view events, the row colours, the contra columns
// and the indicator title's click.
//
// In buffer mode the anchor is the middle record of the data link's buffer: after the dataset
// moved, going back to the anchor and then by the offset puts the remembered record back at the
// same distance from the buffer's middle, so the rows around it stay where they were.

#include "framework/System.h"

// The anchor of a buffer of RecordCount records whose record ActiveRecord is current (the middle
// record, the lower middle for an even count) and the current record's distance from it.
struct TDBGridKvBufferAnchor {
  Integer Anchor = 0;
  Integer Offset = 0;
};
TDBGridKvBufferAnchor DBGridKvBufferAnchor(Integer RecordCount, Integer ActiveRecord);
