-- What the aging needs to find open bills without reading the whole ledger:
-- each bill's balance and the date of its last ledger row, kept current by
-- the ledger's insert trigger, with the bill's own fields and its patient's
-- name as the aging prints them (kept by the bills' and the patients' update
-- triggers), so that an open bill is one row read.  Every row of a bill is dated on or
-- before its last row, so on and after that date its balance is today's:
-- as of a date D only bills with a balance now, or with a row dated after D,
-- can be open, and a bill with no row since the period began is one opening
-- balance.  The aging reads the ledger only from its start date on and
-- stays exact for any past date.

SET client_min_messages = warning;

-- The set-up applies every file in one transaction: the locks below hold
-- until all of it is committed.
-- No ledger row may land between the rebuild below and the trigger.
LOCK TABLE billing.ar_ledger IN SHARE ROW EXCLUSIVE MODE;
LOCK TABLE billing.bills IN SHARE ROW EXCLUSIVE MODE;
LOCK TABLE patient_data.patients IN SHARE ROW EXCLUSIVE MODE;

-- Derived data, made afresh from the ledger whenever this file runs, so it
-- is right however the rows got there.  No key to the bills, which loads
-- truncate.
DROP TABLE IF EXISTS billing.ar_bill_balances;
CREATE TABLE billing.ar_bill_balances (
    bill_id         bigint PRIMARY KEY,
    balance         numeric(14,2) NOT NULL,
    last_entry_date date NOT NULL,
    account_id      bigint NOT NULL,
    patient_id      bigint,
    bill_no         text NOT NULL,
    bill_date       date NOT NULL,
    patient_name    text NOT NULL      -- "last, first", empty without a patient
);
-- The name as the aging prints it.
CREATE OR REPLACE FUNCTION billing.ar_patient_name(p_last text, p_first text)
    RETURNS text
    LANGUAGE sql IMMUTABLE
AS $$ SELECT coalesce(p_last || ', ' || p_first, '') $$;

CREATE OR REPLACE FUNCTION billing.ar_bill_balances_add() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog, billing
AS $$
BEGIN
    -- One row per bill touched by the statement, so a bulk load costs one
    -- upsert per bill, not per ledger row.
    INSERT INTO billing.ar_bill_balances AS o (bill_id, balance, last_entry_date, account_id, patient_id,
                                               bill_no, bill_date, patient_name)
    SELECT n.bill_id, n.balance, n.last_entry_date, b.account_id, b.patient_id, b.bill_no, b.bill_date,
           billing.ar_patient_name(p.last_name, p.first_name)
      FROM (SELECT r.bill_id, sum(r.amount) AS balance, max(r.entry_date) AS last_entry_date
              FROM new_rows r GROUP BY r.bill_id) n
      JOIN billing.bills b ON b.bill_id = n.bill_id
      LEFT JOIN patient_data.patients p ON p.patient_id = b.patient_id
     ORDER BY n.bill_id   -- one lock order for concurrent postings
    ON CONFLICT (bill_id) DO UPDATE
       SET balance = o.balance + excluded.balance,
           last_entry_date = greatest(o.last_entry_date, excluded.last_entry_date);
    RETURN NULL;
END
$$;
-- A bill's fields follow the bill.
CREATE OR REPLACE FUNCTION billing.ar_bill_balances_bill() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog, billing
AS $$
BEGIN
    UPDATE billing.ar_bill_balances o
       SET account_id = n.account_id, patient_id = n.patient_id, bill_no = n.bill_no, bill_date = n.bill_date,
           patient_name = billing.ar_patient_name(p.last_name, p.first_name)
      FROM new_rows n
      LEFT JOIN patient_data.patients p ON p.patient_id = n.patient_id
     WHERE o.bill_id = n.bill_id
       AND (o.account_id, o.patient_id, o.bill_no, o.bill_date)
           IS DISTINCT FROM (n.account_id, n.patient_id, n.bill_no, n.bill_date);
    RETURN NULL;
END
$$;
-- A patient's name follows the patient.
CREATE OR REPLACE FUNCTION billing.ar_bill_balances_patient() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog, billing
AS $$
BEGIN
    UPDATE billing.ar_bill_balances o
       SET patient_name = billing.ar_patient_name(n.last_name, n.first_name)
      FROM new_rows n
     WHERE o.patient_id = n.patient_id
       AND o.patient_name <> billing.ar_patient_name(n.last_name, n.first_name);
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
REVOKE ALL ON FUNCTION billing.ar_bill_balances_bill() FROM PUBLIC;
REVOKE ALL ON FUNCTION billing.ar_bill_balances_patient() FROM PUBLIC;
REVOKE ALL ON FUNCTION billing.ar_bill_balances_clear() FROM PUBLIC;

DROP TRIGGER IF EXISTS ar_ledger_bill_balances ON billing.ar_ledger;
CREATE TRIGGER ar_ledger_bill_balances AFTER INSERT ON billing.ar_ledger
    REFERENCING NEW TABLE AS new_rows
    FOR EACH STATEMENT EXECUTE FUNCTION billing.ar_bill_balances_add();
DROP TRIGGER IF EXISTS ar_ledger_bill_balances_truncate ON billing.ar_ledger;
CREATE TRIGGER ar_ledger_bill_balances_truncate AFTER TRUNCATE ON billing.ar_ledger
    FOR EACH STATEMENT EXECUTE FUNCTION billing.ar_bill_balances_clear();
DROP TRIGGER IF EXISTS bills_bill_balances ON billing.bills;
CREATE TRIGGER bills_bill_balances AFTER UPDATE ON billing.bills
    REFERENCING NEW TABLE AS new_rows
    FOR EACH STATEMENT EXECUTE FUNCTION billing.ar_bill_balances_bill();
DROP TRIGGER IF EXISTS patients_bill_balances ON patient_data.patients;
CREATE TRIGGER patients_bill_balances AFTER UPDATE ON patient_data.patients
    REFERENCING NEW TABLE AS new_rows
    FOR EACH STATEMENT EXECUTE FUNCTION billing.ar_bill_balances_patient();
-- Bulk loads run with replication triggers off; these must fire all the same.
ALTER TABLE billing.ar_ledger ENABLE ALWAYS TRIGGER ar_ledger_bill_balances;
ALTER TABLE billing.ar_ledger ENABLE ALWAYS TRIGGER ar_ledger_bill_balances_truncate;
ALTER TABLE billing.bills ENABLE ALWAYS TRIGGER bills_bill_balances;
ALTER TABLE patient_data.patients ENABLE ALWAYS TRIGGER patients_bill_balances;

INSERT INTO billing.ar_bill_balances (bill_id, balance, last_entry_date, account_id, patient_id, bill_no,
                                      bill_date, patient_name)
SELECT n.bill_id, n.balance, n.last_entry_date, b.account_id, b.patient_id, b.bill_no, b.bill_date,
       billing.ar_patient_name(p.last_name, p.first_name)
  FROM (SELECT l.bill_id, sum(l.amount) AS balance, max(l.entry_date) AS last_entry_date
          FROM billing.ar_ledger l GROUP BY l.bill_id) n
  JOIN billing.bills b ON b.bill_id = n.bill_id
  LEFT JOIN patient_data.patients p ON p.patient_id = b.patient_id;
-- The open bills untouched since a date, from the index alone.
CREATE INDEX ar_bill_balances_open ON billing.ar_bill_balances (last_entry_date)
    INCLUDE (bill_id, balance, account_id, bill_no, bill_date, patient_name) WHERE balance <> 0;
-- The bills that moved since a date.
CREATE INDEX ar_bill_balances_last ON billing.ar_bill_balances (last_entry_date);
-- A patient's bills, for a change of name.
CREATE INDEX ar_bill_balances_patient ON billing.ar_bill_balances (patient_id);

-- Each bill's movement in a period as the aging needs it, reading only what
-- can have changed since the period began: a bill with no row since then is
-- open at its kept balance, or not at all; for the others the balance as of
-- a date is today's balance less the rows dated after it, so only the rows
-- dated on or after the start are read.  For a date nearer the ledger's
-- first row than its last, the rows up to the date are fewer: they are summed
-- instead, the long way.  Either way the cost is the rows on the short side
-- of the date, not the years of history.  A bill settled within the period
-- stays, at a zero balance, so the period's movement rolls the opening
-- balance forward.

-- Whether the rows up to the end date are fewer than those since the start.
CREATE OR REPLACE FUNCTION billing.ar_reads_forward(p_start date, p_end date)
    RETURNS boolean
    LANGUAGE sql STABLE
AS $$
    SELECT coalesce(p_end - (SELECT min(l.entry_date) FROM billing.ar_ledger l)
                    < (SELECT max(l.entry_date) FROM billing.ar_ledger l) - p_start, false)
$$;
REVOKE ALL ON FUNCTION billing.ar_reads_forward(date, date) FROM PUBLIC;

-- The side is an argument, so that a statement planned for its value holds
-- only that side, estimated for what it reads.  Plain SQL, so that the
-- planner reads it into the aging's statement.
DROP FUNCTION IF EXISTS billing.ar_ledger_for_aging(date, date);
DROP FUNCTION IF EXISTS billing.ar_bill_movement(date, date);
DROP FUNCTION IF EXISTS billing.ar_bill_movement(date, date, boolean);
CREATE FUNCTION billing.ar_bill_movement(p_start date, p_end date, p_forward boolean)
    RETURNS TABLE (bill_id bigint, account_id bigint, patient_name text, bill_no text, bill_date date,
                   beginning_balance numeric, billed numeric, paid numeric, adjusted numeric,
                   balance numeric)
    LANGUAGE sql STABLE
AS $$
    SELECT o.bill_id, o.account_id, o.patient_name, o.bill_no, o.bill_date, o.balance, 0::numeric,
           0::numeric, 0::numeric, o.balance
      FROM billing.ar_bill_balances o
     WHERE o.balance <> 0 AND o.last_entry_date < p_start AND NOT p_forward
    UNION ALL
    SELECT s.bill_id, o.account_id, o.patient_name, o.bill_no, o.bill_date, o.balance - s.since_start,
           s.billed, s.paid, s.adjusted, o.balance - s.after_end
      FROM (SELECT l.bill_id,
                   sum(l.amount) AS since_start,
                   coalesce(sum(l.amount) FILTER (WHERE l.entry_date > p_end), 0) AS after_end,
                   coalesce(sum(l.amount) FILTER (WHERE l.entry_date <= p_end AND l.kind = 'BILL'), 0) AS billed,
                   coalesce(sum(l.amount) FILTER (WHERE l.entry_date <= p_end AND l.kind = 'PAYMENT'), 0) AS paid,
                   coalesce(sum(l.amount) FILTER (WHERE l.entry_date <= p_end
                                                    AND l.kind IN ('DISCOUNT', 'ADJUSTMENT')), 0) AS adjusted,
                   bool_or(l.entry_date <= p_end) AS moved
              FROM billing.ar_ledger l
             WHERE l.entry_date >= p_start AND NOT p_forward
             GROUP BY l.bill_id) s
      -- the same bills, found by their last date: no read of every bill
      JOIN billing.ar_bill_balances o ON o.bill_id = s.bill_id AND o.last_entry_date >= p_start
     WHERE s.moved OR o.balance <> s.after_end
    UNION ALL
    SELECT f.bill_id, o.account_id, o.patient_name, o.bill_no, o.bill_date, f.beginning_balance,
           f.billed, f.paid, f.adjusted, f.balance
      FROM (SELECT l.bill_id,
                   coalesce(sum(l.amount) FILTER (WHERE l.entry_date < p_start), 0) AS beginning_balance,
                   coalesce(sum(l.amount) FILTER (WHERE l.entry_date >= p_start AND l.kind = 'BILL'), 0) AS billed,
                   coalesce(sum(l.amount) FILTER (WHERE l.entry_date >= p_start AND l.kind = 'PAYMENT'), 0) AS paid,
                   coalesce(sum(l.amount) FILTER (WHERE l.entry_date >= p_start
                                                    AND l.kind IN ('DISCOUNT', 'ADJUSTMENT')), 0) AS adjusted,
                   sum(l.amount) AS balance,
                   bool_or(l.entry_date >= p_start) AS moved
              FROM billing.ar_ledger l
             WHERE l.entry_date <= p_end AND p_forward
             GROUP BY l.bill_id) f
      JOIN billing.ar_bill_balances o ON o.bill_id = f.bill_id
     WHERE f.moved OR f.balance <> 0
$$;
REVOKE ALL ON FUNCTION billing.ar_bill_movement(date, date, boolean) FROM PUBLIC;
ANALYZE billing.ar_bill_balances;
