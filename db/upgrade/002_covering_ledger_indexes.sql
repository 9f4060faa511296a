-- A departmental run reads a month of charges, and the aging a bill's or a
-- period's ledger rows, from an index alone: the covering indexes replace
-- the plain ones of the same columns.
DROP INDEX IF EXISTS billing.charges_dept_date;
CREATE INDEX IF NOT EXISTS charges_dept_date_cover ON billing.charges (dept_code, business_date)
    INCLUDE (patient_type, revenue_code, quantity, hospital_fee, professional_fee, admission_id,
             visit_id, doctor_id);
DROP INDEX IF EXISTS billing.ar_ledger_bill;
CREATE INDEX IF NOT EXISTS ar_ledger_bill_sums ON billing.ar_ledger (bill_id, entry_date) INCLUDE (kind, amount);
DROP INDEX IF EXISTS billing.ar_ledger_date;
CREATE INDEX IF NOT EXISTS ar_ledger_date_sums ON billing.ar_ledger (entry_date, kind) INCLUDE (bill_id, amount);
