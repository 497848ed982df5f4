// TEMPORARY: empty handlers of the main window until their modules land.
// Each module deletes the stubs it defines; the file goes with the last one.
#include "app/UMN_Form.h"

void TMN_Form::DetectUIChanges(tk::TComponent&) {}
void TMN_Form::MN_AttributeContextPopup(tk::TComponent&) {}
void TMN_Form::MN_AttrContextClick(tk::TComponent&) {}
void TMN_Form::MN_DTContextPopup(tk::TComponent&) {}
void TMN_Form::MN_DTContextClick(tk::TComponent&) {}
void TMN_Form::MN_DragDropContextClick(tk::TComponent&) {}
void TMN_Form::StartProcessing(tk::TComponent&) {}
void TMN_Form::CheckNumericalValue(tk::TComponent&) {}
