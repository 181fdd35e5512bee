#pragma once
// Texts the form takes from elsewhere than the keyboard (a data file, a recovery file, the server's answers) keep
// to the rule of a paste (userText): none of them brings a control character into what is shown, saved, printed
// or sent. A memo keeps its line breaks and so does a caption; every other box holds one line.
#include <QString>

namespace tv {

class ClientDataSet;
class Component;
class Form;

// The text as `target` takes it.
QString takenText(const Component &target, const QString &text);
// Every text of every stored record. The line breaks stay, as CR LF (the row editors' memos write them so).
void takeInTexts(ClientDataSet &ds);
// Every edit, memo, label and client dataset of the form, through their own setters (so their handlers run for a
// text that changes).
void takeInTexts(Form &form);

} // namespace tv
