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

-- Each bill's movement in a period as the aging needs it, reading only what
-- can have changed since the period began: a bill with no row since then is
-- open at its kept balance, or not at all; for the others the balance as of
-- a date is today's balance less the rows dated after it, so only the rows
-- dated on or after the start are read, and a past date costs the rows
-- since it, not the years before.  A bill settled within the period stays,
-- at a zero balance, so the period's movement rolls the opening balance
-- forward.  Plain SQL, so that the planner reads it into the aging's
-- statement.
DROP FUNCTION IF EXISTS billing.ar_ledger_for_aging(date, date);
CREATE OR REPLACE FUNCTION billing.ar_bill_movement(p_start date, p_end date)
    RETURNS TABLE (bill_id bigint, beginning_balance numeric, billed numeric, paid numeric,
                   adjusted numeric, balance numeric)
    LANGUAGE sql STABLE
AS $$
    SELECT o.bill_id, o.balance, 0::numeric, 0::numeric, 0::numeric, o.balance
      FROM billing.ar_bill_balances o
     WHERE o.balance <> 0 AND o.last_entry_date < p_start
    UNION ALL
    SELECT s.bill_id, o.balance - s.since_start, s.billed, s.paid, s.adjusted, o.balance - s.after_end
      FROM (SELECT l.bill_id,
                   sum(l.amount) AS since_start,
                   coalesce(sum(l.amount) FILTER (WHERE l.entry_date > p_end), 0) AS after_end,
                   coalesce(sum(l.amount) FILTER (WHERE l.entry_date <= p_end AND l.kind = 'BILL'), 0) AS billed,
                   coalesce(sum(l.amount) FILTER (WHERE l.entry_date <= p_end AND l.kind = 'PAYMENT'), 0) AS paid,
                   coalesce(sum(l.amount) FILTER (WHERE l.entry_date <= p_end
                                                    AND l.kind IN ('DISCOUNT', 'ADJUSTMENT')), 0) AS adjusted,
                   bool_or(l.entry_date <= p_end) AS moved
              FROM billing.ar_ledger l
             WHERE l.entry_date >= p_start
             GROUP BY l.bill_id) s
      JOIN billing.ar_bill_balances o ON o.bill_id = s.bill_id
     WHERE s.moved OR o.balance <> s.after_end
$$;
REVOKE ALL ON FUNCTION billing.ar_bill_movement(date, date) FROM PUBLIC;
ANALYZE billing.ar_bill_balances;
