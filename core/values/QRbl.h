// QRbl: the list of value chains the whole system passes around (rows of a grid, its column
// list and properties, link lists, the undo history). A ring of rblist nodes with a cursor;
// positional, sequential and keyed (property record) access, deep copies, moves, comparison and
// archive serialisation as run-time class "QRbl", schema 1. The list owns its nodes and chains.
// The cursor is state even of a const list: one list is walked by one caller at a time.
#pragma once

#include "core/values/QRb.h"
#include "core/values/resbuf.h"
#include "platform/export.h"
#include "platform/fw/runtime_class.h"

class CArchive;

class KV_EXPORT QRbl : public CObject {
    KV_DECLARE_SERIAL(QRbl)

public:
    // Progress and cancel of Serialize: called with the element count, true cancels. Every QRbl
    // constructor clears it, so set it after making the lists and just before Serialize.
    using SerializeCancelFn = bool (*)(long count);
    static SerializeCancelFn m_pcbSerializeCancel;

    QRbl();
    QRbl(const QRbl& other);
    QRbl(QRbl&& other) noexcept;
    ~QRbl() override;
    QRbl& operator=(const QRbl& other);
    QRbl& operator=(QRbl&& other) noexcept;

    // Ownership.
    void copy(const QRbl& other);
    void empty();
    void attach(QRbl* other);
    void attach(rblist** ring);
    void setrbl(rblist** ring); // null: forget the ring without freeing it
    void attachdirect(rblist* ring);
    rblist* detach();
    rblist* getrbl() const { return m_head; }
    operator const rblist*() const { return m_head; }
    operator rblist**() { return &m_head; }
    rblist* getpos() const { return m_pos; }
    rblist* setpos(rblist* node);

    // Adding and replacing.
    void append(QRb* v);
    void append(resbuf** chain);
    void append(const QRb& v);
    void append(QRbl* other);
    void insert(QRb* v, bool before = false, bool makeCurrent = true);
    void insert(const QRb& v, bool before = false, bool makeCurrent = true);
    void insertat(const QRb& v, int index, bool before = true);
    void set(const QRb& v, bool merge = false);
    void set(QRb* v);
    void replace(QRb* v) { set(v); }
    void replace(resbuf** chain);
    void setat(int index, const QRb& v);

    // Reading.
    QRb get() const;
    bool get(QRb* out);
    void take(QRb* out) { get(out); }
    bool getnext(QRb* out) const;
    resbuf* getrb() const { return m_pos ? m_pos->rb : nullptr; }
    QRb getat(int index) const;
    QRb getatk(int index) const;

    // Cursor and shape.
    rblist* top() const;
    void bottom() const;
    void reset() const { m_pos = nullptr; }
    bool next() const;
    bool prev() const;
    bool istop() const { return !m_pos || m_pos == m_head; }
    bool isbottom() const { return !m_pos || (m_head && m_pos == m_head->prev); }
    int count() const { return rbllen(m_head); }
    int getindex() const;
    bool setindex(int index) const;
    bool isempty(bool deep = false) const;
    bool bfind(short code) const;
    bool findval(const QRb& key, bool whole = false, bool skipReals = false,
                 bool byCode = true) const;
    bool operator==(const QRbl& other) const { return rbleq(m_head, other.m_head, false, true); }
    bool operator!=(const QRbl& other) const { return !(*this == other); }
    bool del(bool toPrev = false, QRb* out = nullptr);
    bool delat(int index, QRb* out = nullptr);
    void print() const;

    // Property records keyed by the value of one code (5000: the key's first code).
    bool propfind(const QRb& key, short code = 5000) const;
    QRb propget(const QRb& key, short code = 5000) const;
    bool propset(const QRb& record, short code = 5000, bool replace = false);
    bool propclear(const QRb& key, short code = 5000);
    bool propsetkey(const QRb& newKey, const QRb& oldKey, short code);

    void Serialize(CArchive& ar) override;
    // How many elements a load read, and the fewest and most cells one of them holds.
    struct LoadShape {
        long count = 0;
        long shortest = 0;
        long longest = 0;
    };
    // Serialize's load that measures each element while its cells are at hand, so that a caller
    // checking the elements' lengths need not walk them again.
    void LoadMeasured(CArchive& ar, LoadShape* shape);

private:
    void load(CArchive& ar, LoadShape* shape);
    rblist* findByKey(const resbuf* keyCell, bool skipReals) const;

    rblist* m_head = nullptr;
    mutable rblist* m_pos = nullptr;
};

KV_EXPORT CArchive& operator<<(CArchive& ar, QRbl& list);
KV_EXPORT CArchive& operator>>(CArchive& ar, QRbl& list);
