-- One posting as the wards and the cashier make them (a pgbench script):
-- a charge on an open bill with its receivable and ledger rows, and a
-- receipt with its payment on another bill.
BEGIN;
WITH src AS (
    SELECT c.* FROM billing.charges c
     WHERE c.charge_id >= (SELECT (random() * max(m.charge_id))::bigint FROM billing.charges m)
       AND c.bill_id IS NOT NULL AND c.reverses_charge_id IS NULL
     ORDER BY c.charge_id LIMIT 1),
ch AS (
    INSERT INTO billing.charges (business_date, posted_at, patient_type, patient_id, admission_id, visit_id,
                                 account_id, bill_id, dept_code, revenue_code, package_code, doctor_id,
                                 quantity, hospital_fee, professional_fee, entered_by)
    SELECT current_date, now(), s.patient_type, s.patient_id, s.admission_id, s.visit_id, s.account_id,
           s.bill_id, s.dept_code, s.revenue_code, s.package_code, s.doctor_id, 1, s.hospital_fee,
           s.professional_fee, 'poster'
      FROM src s
    RETURNING bill_id, account_id, patient_type, hospital_fee, professional_fee),
ar AS (
    INSERT INTO billing.ar_ledger (entry_date, entered_at, entered_by, bill_id, kind, hospital_amount,
                                   professional_amount)
    SELECT current_date, now(), 'poster', ch.bill_id, 'BILL', ch.hospital_fee, ch.professional_fee FROM ch
    RETURNING entry_id, bill_id, amount)
INSERT INTO billing.gl_entries (entry_date, period_no, gl_code, ar_entry_id, account_id, patient_type,
                                debit, credit, description)
SELECT current_date, NULL, g.code, ar.entry_id, ch.account_id, ch.patient_type, g.debit, g.credit, 'BILL'
  FROM ar JOIN ch USING (bill_id)
 CROSS JOIN LATERAL (VALUES ('1100', greatest(ar.amount, 0), greatest(-ar.amount, 0)),
                           ('4000', greatest(-ar.amount, 0), greatest(ar.amount, 0))) g(code, debit, credit);

WITH b AS (
    SELECT x.bill_id, x.account_id FROM billing.bills x
     WHERE x.bill_id >= (SELECT (random() * max(m.bill_id))::bigint FROM billing.bills m)
     ORDER BY x.bill_id LIMIT 1),
r AS (
    INSERT INTO billing.receipts (receipt_no, receipt_date, received_at, cashier, section, dept_code,
                                  account_id, payer, pay_mode, amount)
    SELECT 'PB' || pg_current_xact_id()::text, current_date, now(), 'poster', 'Hospital',
           (SELECT d.dept_code FROM billing.departments d ORDER BY d.dept_code LIMIT 1), b.account_id,
           'poster', 'CASH', 100
      FROM b
    RETURNING receipt_id)
INSERT INTO billing.ar_ledger (entry_date, entered_at, entered_by, bill_id, kind, receipt_id, hospital_amount)
SELECT current_date, now(), 'poster', b.bill_id, 'PAYMENT', r.receipt_id, -100 FROM b, r;
COMMIT;
