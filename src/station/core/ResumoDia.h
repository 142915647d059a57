#pragma once
// The day's production at a glance, for one line or all: boxes recorded,
// net and gross kilograms by product, refusals by error code, first and
// last box, boxes per hour. One statement over the day's log (the same
// rows the station's grid shows: the day of each row's creation).
#include <QDate>
#include <QDateTime>
#include <QString>
#include <vector>

namespace zelta::estacao {

struct ResumoProduto {
    QString codigo, descricao;
    qint64 caixas = 0;
    double liquidoKg = 0, brutoKg = 0;
};

struct ResumoErro {
    QString codigo;     // "ERROR_0005"
    QString descricao;  // the log's text after the code
    qint64 caixas = 0;
};

struct ResumoHora {
    int hora = 0; // 0..23
    qint64 caixas = 0;
};

struct ResumoDia {
    QDate dia;
    double idLinha = 0; // 0: every line
    qint64 caixas = 0;
    double liquidoKg = 0, brutoKg = 0;
    QDateTime primeira, ultima; // null without boxes
    std::vector<ResumoProduto> produtos; // by product code
    std::vector<ResumoErro> recusas;     // by code
    std::vector<ResumoHora> porHora;     // hours with boxes, in order
};

// Reads the summary of `dia` for line `idLinha` (0: all lines).
ResumoDia LerResumoDia(const QDate &dia, double idLinha, const QString &banco = QStringLiteral("Data_Base"));

} // namespace zelta::estacao
