-- What the aging needs to find open bills without reading the whole ledger:
-- each bill's balance and the date of its last ledger row, kept current by
-- the ledger's insert trigger.  A bill whose balance is zero stays zero for
-- every date on or after its last row, so as of a date D only bills with a
-- balance now, or with a row dated after D, can be open; the aging reads the
-- ledger of those bills alone and stays exact for any past date.

SET client_min_messages = warning;

BEGIN;
-- No ledger row may land between the rebuild below and the trigger.
LOCK TABLE billing.ar_ledger IN SHARE ROW EXCLUSIVE MODE;

CREATE TABLE IF NOT EXISTS billing.ar_bill_balances (
    bill_id         bigint PRIMARY KEY,   -- derived data: no key to the bills, which loads truncate
    balance         numeric(14,2) NOT NULL,
    last_entry_date date NOT NULL
);
CREATE INDEX IF NOT EXISTS ar_bill_balances_open ON billing.ar_bill_balances (bill_id) WHERE balance <> 0;
CREATE INDEX IF NOT EXISTS ar_bill_balances_last ON billing.ar_bill_balances (last_entry_date);

-- One row per bill touched by the statement, so a bulk load costs one
-- upsert per bill, not per ledger row.
CREATE OR REPLACE FUNCTION billing.ar_bill_balances_add() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog, billing
AS $$
BEGIN
    INSERT INTO billing.ar_bill_balances AS b (bill_id, balance, last_entry_date)
    SELECT n.bill_id, sum(n.amount), max(n.entry_date)
      FROM new_rows n
     GROUP BY n.bill_id
     ORDER BY n.bill_id   -- one lock order for concurrent postings
    ON CONFLICT (bill_id) DO UPDATE
       SET balance = b.balance + excluded.balance,
           last_entry_date = greatest(b.last_entry_date, excluded.last_entry_date);
    RETURN NULL;
END
$$;

CREATE OR REPLACE FUNCTION billing.ar_bill_balances_clear() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog, billing
AS $$
BEGIN
    DELETE FROM billing.ar_bill_balances;
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION billing.ar_bill_balances_add() FROM PUBLIC;
REVOKE ALL ON FUNCTION billing.ar_bill_balances_clear() FROM PUBLIC;

DROP TRIGGER IF EXISTS ar_ledger_bill_balances ON billing.ar_ledger;
CREATE TRIGGER ar_ledger_bill_balances AFTER INSERT ON billing.ar_ledger
    REFERENCING NEW TABLE AS new_rows
    FOR EACH STATEMENT EXECUTE FUNCTION billing.ar_bill_balances_add();
DROP TRIGGER IF EXISTS ar_ledger_bill_balances_truncate ON billing.ar_ledger;
CREATE TRIGGER ar_ledger_bill_balances_truncate AFTER TRUNCATE ON billing.ar_ledger
    FOR EACH STATEMENT EXECUTE FUNCTION billing.ar_bill_balances_clear();
-- Bulk loads run with replication triggers off; these must fire all the same.
ALTER TABLE billing.ar_ledger ENABLE ALWAYS TRIGGER ar_ledger_bill_balances;
ALTER TABLE billing.ar_ledger ENABLE ALWAYS TRIGGER ar_ledger_bill_balances_truncate;

-- Rebuilt from the ledger whenever this file runs, so it is right however
-- the rows got there.
DELETE FROM billing.ar_bill_balances;
INSERT INTO billing.ar_bill_balances (bill_id, balance, last_entry_date)
SELECT l.bill_id, sum(l.amount), max(l.entry_date)
  FROM billing.ar_ledger l
 GROUP BY l.bill_id;
COMMIT;
ANALYZE billing.ar_bill_balances;
