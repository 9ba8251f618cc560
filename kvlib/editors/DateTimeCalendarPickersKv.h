#pragma once
// DateTimeCalendarPickersKv: the date-time calendar picker's pages. The unit lives in
// kvlib/editors/datetimecalendarpickers/ with one file per concern:
//   CalendarViews.h  the view base, the interface a view needs from its picker, and the decades,
//                    years, months and days views
//   TimeViews.h      the time view with its spin fields and the hour, minute and second views
//   ImageTransformator.h  the fade, slide and zoom animations between two pictures
//   CalendarPicker.h the picker with its header buttons, labels, paint buffer and draw style
//   PopupCalendarForm.h  the drop-down form that holds a picker, driven through
//                    IPopupDateTimePickerKv

#include "kvlib/editors/datetimecalendarpickers/CalendarViews.h"
#include "kvlib/editors/datetimecalendarpickers/TimeViews.h"
#include "kvlib/editors/datetimecalendarpickers/ImageTransformator.h"
#include "kvlib/editors/datetimecalendarpickers/CalendarPicker.h"
#include "kvlib/editors/datetimecalendarpickers/PopupCalendarForm.h"
