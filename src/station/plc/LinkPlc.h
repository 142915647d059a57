#pragma once
// The station's side of the PLC link: one connection, one group and the 34
// items of a run (confirmation 98, identifier 99, data 0..31).
#include "core/Parada.h"
#include "station/plc/BibliotecaOpc.h"

#include <QString>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zelta::estacao {

class LinkPlc {
public:
    static constexpr int kCanalConfirmacao = 98;
    static constexpr int kCanalIdentificador = 99;
    static constexpr int kQtdeTagLeitura = 31; // highest data channel

    // lib null: the library was never loaded; every call then does nothing
    // and fails quietly.
    explicit LinkPlc(const BibliotecaOpc *lib);
    ~LinkPlc();

    // Connects with buffering, rate 0 (fastest), empty group name. False when
    // the library gave no connection (handle -1) or failed.
    bool ConectarServidorOPC(const QString &servidor);
    // Adds one item (name as UTF-8, at most 100 characters) for the channel;
    // false when the library refused it.
    bool AdicionarTagOPC(const QString &tag, int canal);
    // Writes the text to the channel's item, synchronously. False on failure
    // or when not connected.
    // The confirmation channel is the station's handshake with the PLC ("1"
    // ready, "0" busy), and only its latest word counts: after every
    // reconnection of the library the link writes that word again by itself
    // (a restarted PLC starts without it and would wait for it as long as
    // the station waits for a box), and a word that did not get through is
    // owed until it does. An older word is never written after a newer
    // one: every confirmation write, new or repeated, runs under one lock
    // and writes the latest word at that moment.
    bool EscreverTagOPC(int canal, const QString &valor);
    // Automation thread, while it waits for a box: writes the latest
    // confirmation word when it is owed (failed, or not yet written since
    // the last reconnection) and the link is up. True when nothing is owed.
    // A word that fails again while the link stays up was refused by the
    // server and is not tried again until the next reconnection.
    bool RepetirConfirmacao();
    // Automation thread: "busy" then "ready" again for a box the station
    // has done but the PLC still holds up (its "busy" was lost with its
    // server). Only while "ready" is the word: a stop's "busy" written
    // meanwhile stays the last word. True when both got through.
    bool RepetirFimDeCaixa();
    // Reconnections of the library so far (0 without the entry point): a
    // new count means a new session, maybe a new server.
    int Reconexoes() const { return reconexoes(); }

    enum class Leitura {
        Nada,               // identifier is not exactly "1" (or not a live value)
        Texto,              // texto holds the PLC string
        ErroIdentificador,  // the identifier could not be read (ERROR_9996)
        ErroDados,          // a data item is not a whole number (ERROR_9997); texto holds what was gathered
        LinkFora            // the library is reconnecting: nothing to read now, no error
    };
    struct ResultadoLeitura {
        Leitura tipo = Leitura::Nada;
        QString texto;
    };
    // Reads the identifier; when it is exactly "1" with good quality, reads
    // data channels 0..kQtdeTagLeitura and joins their character codes.
    // diretoDoServidor: the identifier too comes straight from the server,
    // in the same request as the data (not from the subscription's buffer).
    ResultadoLeitura LerStringPlc(bool diretoDoServidor = false);
    // The publishing interval the server granted (ms; 0 before connecting).
    int TaxaConcedida() const { return taxa_.load(); }

    enum class Espera { Mudou, Tempo, Cancelada, Falhou };
    // Sleeps until the identifier has a change not read yet, the timeout
    // (ms, <0 none), Cancelar() or Desconectar(). Falhou comes at once (not
    // connected, or the library failed): a caller must not call again in a
    // loop on Falhou without sleeping. A library without the wait entry
    // point gives Tempo after min(timeout, 50 ms).
    Espera AguardarIdentificador(int timeoutMs);
    // The same over the identifier and the 32 data items: the next box's
    // data change even when the identifier went down and up again between
    // two of the server's reports.
    Espera AguardarMudanca(int timeoutMs);
    // Wakes AguardarIdentificador at once, now and for every later call.
    void Cancelar();
    // Releases items, group and connection (only when connected) and marks
    // the link released; later reads and writes fail quietly.
    void Desconectar();

    bool Conectado() const;
    // Connected and not being repaired by the library.
    bool NoAr() const;
    bool Liberado() const { return liberado_.load(); }
    // Items the library accepted (a refused one is not counted).
    int ItensAdicionados() const;
    // The library's handles (-1 when not connected), for diagnostics.
    // Diagnostic for benchmarks: when on, every "0" written to the
    // confirmation item records the time from the last change of the
    // identifier or a data item reaching the library to that write leaving
    // it (needs the library's GetOPCItemTimes).
    void MedirReacao(bool ligado) { medirReacao_ = ligado; }
    std::vector<int64_t> ReacoesNs() const;

    int HandleConexao() const;
    int HandleGrupo() const;
    // Text of the library's last failure on the calling thread.
    QString UltimoErro() const;
    // For a failed test or a support log: the connection's state as the
    // library sees it and the last failure of any call through this link,
    // whichever thread made it.
    QString Diagnostico() const;

private:
    enum class Escrita { Feita, Falhou, NaoTentada };
    Escrita escrever(int canal, const QString &valor);
    // Under mConfirmacao_: makes valor the word (nothing owed of the old
    // one) and writes it.
    Escrita escreverNovaPalavra(const QString &valor);
    // Under mConfirmacao_: writes palavra_ and notes the session it reached.
    Escrita escreverPalavra();
    // Under mConfirmacao_: palavra_ has not reached the PLC's current server.
    bool palavraDevida() const;
    // The library's reconnections of the link so far (0 without the entry).
    int reconexoes() const;
    // The watcher's thread: writes the latest word after each reconnection.
    void vigiarReconexoes(int con);
    void registrarReacao(int con, int grupo, int itemConfirmacao);
    // Keeps the calling thread's library error for Diagnostico().
    void anotarFalha(const char *chamada);
    mutable std::mutex mFalha_;
    QString ultimaFalha_;
    std::chrono::steady_clock::time_point quandoFalhou_{};
    // The latest confirmation word ("" before the first), whether it reached
    // the server and in which of the library's sessions (its reconnection
    // count then), and its failures in the session of the last failure
    // (refused: not tried again in that session).
    mutable std::mutex mConfirmacao_; // one confirmation write at a time, in order
    QString palavra_;
    bool entregue_ = false;
    int sessaoEntregue_ = 0;
    int falhas_ = 0;
    int sessaoFalhas_ = 0;
    bool recusada_ = false;
    std::thread vigia_; // under m_; joined by Desconectar
    std::atomic<bool> medirReacao_{false};
    mutable std::mutex mReacao_;
    std::vector<int64_t> reacoes_;
    const BibliotecaOpc *lib_;
    mutable std::mutex m_; // handles: set up on the main thread, read by the cycle
    int conexao_ = -1;
    int grupo_ = -1;
    std::array<int, 101> itens_{}; // handle per channel, 0 = none
    int mynumselecteditems_ = 0;
    std::atomic<int> taxa_{0};
    std::atomic<bool> liberado_{false};
    // Cancelar(): wakes every wait, also the sleep that stands in for a
    // missing WaitOPCItemChange.
    Parada cancelamento_;
};

} // namespace zelta::estacao
