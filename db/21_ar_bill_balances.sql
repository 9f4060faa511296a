-- What the aging needs to find open bills without reading the whole ledger:
-- each bill's balance and the date of its last ledger row, kept current by
-- the ledger's insert trigger, with the bill's own fields and its patient's
-- name as the aging prints them (kept by the bills' and the patients' update
-- triggers), so that an open bill is one row read.  Every row of a bill is dated on or
-- before its last row, so on and after that date its balance is today's:
-- as of a date D only bills with a balance now, or with a row dated after D,
-- can be open.  The aging takes the bills' fields from here, and their
-- balances at month-ends from db/23_ar_month_balances.sql.

SET client_min_messages = warning;

\if :structure
-- Derived data, built from the ledger when the table is made (the set-up's
-- billing.rebuild_derived_data()).  No key to the bills, which loads
-- truncate.
CREATE TABLE IF NOT EXISTS billing.ar_bill_balances (
    bill_id         bigint PRIMARY KEY,
    balance         numeric(14,2) NOT NULL,
    last_entry_date date NOT NULL,
    account_id      bigint NOT NULL,
    patient_id      bigint,
    bill_no         text NOT NULL,
    bill_date       date NOT NULL,
    patient_name    text NOT NULL      -- "last, first", empty without a patient
);
-- The open bills untouched since a date, from the index alone.
CREATE INDEX IF NOT EXISTS ar_bill_balances_open ON billing.ar_bill_balances (last_entry_date)
    INCLUDE (bill_id, balance, account_id, bill_no, bill_date, patient_name) WHERE balance <> 0;
-- The bills that moved since a date.
CREATE INDEX IF NOT EXISTS ar_bill_balances_last ON billing.ar_bill_balances (last_entry_date);
-- A patient's bills, for a change of name.
CREATE INDEX IF NOT EXISTS ar_bill_balances_patient ON billing.ar_bill_balances (patient_id);
\endif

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

-- Every bill's row afresh from the ledger.  The caller holds the ledger,
-- the bills and the patients against writers (billing.rebuild_derived_data).
CREATE OR REPLACE FUNCTION billing.ar_bill_balances_rebuild() RETURNS void
    LANGUAGE plpgsql
    SET search_path = pg_catalog, billing
AS $$
BEGIN
    TRUNCATE billing.ar_bill_balances;
    INSERT INTO billing.ar_bill_balances (bill_id, balance, last_entry_date, account_id, patient_id, bill_no,
                                          bill_date, patient_name)
    SELECT n.bill_id, n.balance, n.last_entry_date, b.account_id, b.patient_id, b.bill_no, b.bill_date,
           billing.ar_patient_name(p.last_name, p.first_name)
      FROM (SELECT l.bill_id, sum(l.amount) AS balance, max(l.entry_date) AS last_entry_date
              FROM billing.ar_ledger l GROUP BY l.bill_id) n
      JOIN billing.bills b ON b.bill_id = n.bill_id
      LEFT JOIN patient_data.patients p ON p.patient_id = b.patient_id;
    ANALYZE billing.ar_bill_balances;
END
$$;
REVOKE ALL ON FUNCTION billing.ar_bill_balances_rebuild() FROM PUBLIC;

\if :structure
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
\endif
