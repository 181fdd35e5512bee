#pragma once
// Printing of the application: the form's values go into the report objects of the same names, the footers,
// headers and year captions are written, the pages and rows of the entity's kind and modality are chosen, and the
// report is previewed ("Imprimir"), written as a PDF the user names ("Gravar PDF") or, in receipt mode, written
// as the submission receipt into the entity's folder of the working folder.
#include "mainform/concern.h"
#include <memory>

class PrintingTest;

namespace tv::report {
class Report;
struct PdfExport;
} // namespace tv::report

namespace mainform {

class Printing : public Concern
{
public:
    explicit Printing(Concerns &c) : Concern(c) {}

    // "Imprimir", "Gravar PDF" and the receipt (Sender Img2 while Origem is 1).
    void ImprimeClick(tv::Component *Sender);
    // The application report frxReport1 (made at the first print, then kept: what a print sets stays for the next
    // one) and its PDF export filter frxPDFExport1.
    tv::report::Report &frxReport1();
    tv::report::PdfExport &frxPDFExport1();

private:
    friend class ::PrintingTest;
    std::shared_ptr<tv::report::Report> m_frxReport1;
    std::shared_ptr<tv::report::PdfExport> m_frxPDFExport1;
    void printTransfer();
    void printFootersAndHeaders();
    void printPages();
    void printKindRules();
    void printOutput(tv::Component *Sender);
    void printResetEditors();
};

} // namespace mainform
