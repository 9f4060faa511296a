-- What the aging needs to find open bills without reading the whole ledger:
-- each bill's balance and the date of its last ledger row, kept current by
-- the ledger's insert trigger.  Every row of a bill is dated on or before its
-- last row, so on and after that date its balance is today's: as of a date D
-- only bills with a balance now, or with a row dated after D, can be open,
-- and a bill with no row since the period began is one opening balance.  The
-- aging reads the ledger only of the bills that moved in its period and stays
-- exact for any past date.

SET client_min_messages = warning;

BEGIN;
-- No ledger row may land between the rebuild below and the trigger.
LOCK TABLE billing.ar_ledger IN SHARE ROW EXCLUSIVE MODE;

CREATE TABLE IF NOT EXISTS billing.ar_bill_balances (
    bill_id         bigint PRIMARY KEY,   -- derived data: no key to the bills, which loads truncate
    balance         numeric(14,2) NOT NULL,
    last_entry_date date NOT NULL,
    hospital_balance numeric(14,2) NOT NULL DEFAULT 0,
    professional_balance numeric(14,2) NOT NULL DEFAULT 0
);
ALTER TABLE billing.ar_bill_balances ADD COLUMN IF NOT EXISTS hospital_balance numeric(14,2) NOT NULL DEFAULT 0;
ALTER TABLE billing.ar_bill_balances ADD COLUMN IF NOT EXISTS professional_balance numeric(14,2) NOT NULL DEFAULT 0;
DROP INDEX IF EXISTS billing.ar_bill_balances_open;
CREATE INDEX IF NOT EXISTS ar_bill_balances_open_since ON billing.ar_bill_balances (last_entry_date)
    INCLUDE (bill_id, balance, hospital_balance, professional_balance) WHERE balance <> 0;
CREATE INDEX IF NOT EXISTS ar_bill_balances_last ON billing.ar_bill_balances (last_entry_date);

-- One row per bill touched by the statement, so a bulk load costs one
-- upsert per bill, not per ledger row.
CREATE OR REPLACE FUNCTION billing.ar_bill_balances_add() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog, billing
AS $$
BEGIN
    INSERT INTO billing.ar_bill_balances AS b (bill_id, balance, last_entry_date, hospital_balance,
                                               professional_balance)
    SELECT n.bill_id, sum(n.amount), max(n.entry_date), sum(n.hospital_amount), sum(n.professional_amount)
      FROM new_rows n
     GROUP BY n.bill_id
     ORDER BY n.bill_id   -- one lock order for concurrent postings
    ON CONFLICT (bill_id) DO UPDATE
       SET balance = b.balance + excluded.balance,
           hospital_balance = b.hospital_balance + excluded.hospital_balance,
           professional_balance = b.professional_balance + excluded.professional_balance,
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
INSERT INTO billing.ar_bill_balances (bill_id, balance, last_entry_date, hospital_balance,
                                      professional_balance)
SELECT l.bill_id, sum(l.amount), max(l.entry_date), sum(l.hospital_amount), sum(l.professional_amount)
  FROM billing.ar_ledger l
 GROUP BY l.bill_id;
COMMIT;

-- The ledger as the aging of a period needs it: every row of the bills that
-- moved since the start (open at the end, or settled within the period and
-- kept at a zero balance to roll the summary forward), and for each other
-- open bill one row, dated its last, holding its balance.  Plain SQL, so that the
-- planner reads it into the aging's statement.
CREATE OR REPLACE FUNCTION billing.ar_ledger_for_aging(p_start date, p_end date)
    RETURNS TABLE (bill_id bigint, entry_date date, kind text, hospital_amount numeric,
                   professional_amount numeric, amount numeric)
    LANGUAGE sql STABLE
AS $$
    SELECT o.bill_id, o.last_entry_date, 'BILL'::text, o.hospital_balance, o.professional_balance,
           o.balance
      FROM billing.ar_bill_balances o
     WHERE o.balance <> 0 AND o.last_entry_date < p_start
    UNION ALL
    SELECT l.bill_id, l.entry_date, l.kind, l.hospital_amount, l.professional_amount, l.amount
      FROM billing.ar_bill_balances o
      JOIN billing.ar_ledger l ON l.bill_id = o.bill_id
     WHERE o.last_entry_date >= p_start
$$;
REVOKE ALL ON FUNCTION billing.ar_ledger_for_aging(date, date) FROM PUBLIC;
ANALYZE billing.ar_bill_balances;
