-- Figures that must tie: the aging's roll-forward against the receivable
-- ledger, each receivable account's net on the control account, cases that
-- leave cancelled charges out, and a year-end summary that stops at its
-- as-of date.
DELETE FROM reports.tbrepaging WHERE computed_by = 'tester';
BEGIN;
DELETE FROM reports.tbrepmonthly;
DELETE FROM reports.tbrepmonthlydoctors;
DELETE FROM reports.tbrepyearend;
-- the checks read the base tables, apart from the procedures
GRANT SELECT ON billing.ar_ledger, billing.bills, billing.accounts, billing.charges TO tester;
SET ROLE tester;

-- The movement of each account in the latest run.
CREATE TEMP VIEW run_accounts AS
SELECT balance_kind, account_no, sum(beginning_balance) AS beginning, sum(billed) AS billed,
       sum(paid) AS paid, sum(adjusted) AS adjusted, sum(balance) AS balance
  FROM reports.vw_aging WHERE computed_at = (SELECT max(computed_at) FROM reports.vw_aging)
 GROUP BY balance_kind, account_no;
CREATE TEMP VIEW run_total AS
SELECT format('%s %s %s %s %s', sum(beginning), sum(billed), sum(paid), sum(adjusted), sum(balance)) AS t
  FROM run_accounts;
RESET ROLE;
-- The ledger's own figures for a period, read apart from the procedure.
CREATE TEMP VIEW ledger_period AS
SELECT s, e, format('%s %s %s %s %s',
       coalesce(sum(l.amount) FILTER (WHERE l.entry_date < s), 0.00),
       coalesce(sum(l.amount) FILTER (WHERE l.entry_date >= s AND l.kind = 'BILL'), 0.00),
       coalesce(sum(l.amount) FILTER (WHERE l.entry_date >= s AND l.kind = 'PAYMENT'), 0.00),
       coalesce(sum(l.amount) FILTER (WHERE l.entry_date >= s AND l.kind IN ('DISCOUNT', 'ADJUSTMENT')), 0.00),
       coalesce(sum(l.amount), 0.00)) AS t
  FROM (VALUES ('2012-03-01'::date, '2012-03-31'::date), ('2012-04-01', '2012-04-30')) p(s, e)
  LEFT JOIN billing.ar_ledger l ON l.entry_date <= p.e
 GROUP BY s, e;
GRANT SELECT ON ledger_period TO tester;
SET ROLE tester;

-- Roll-forward: March settles B-0002, B-0006 and B-0009 within the month;
-- April settles B-0005, open at the start.  At net the totals are the
-- ledger's; every kind ties per account; positive and credit runs make up
-- the run at net.
DO $$
DECLARE
    p record;
    at_net text;
    bad record;
BEGIN
    FOR p IN SELECT * FROM (VALUES
            ('03/01/2012', '03/31/2012', '2012-03-01'::date, '4500.00 76090.00 -20000.00 -4350.00 56240.00'),
            ('04/01/2012', '04/30/2012', '2012-04-01', '56240.00 0.00 -10370.00 0.00 45870.00'))
            AS v(s, e, sd, want) LOOP
        PERFORM reports.sp_billing_repagingrecompute(p.s, p.e, 'A');
        SELECT t INTO at_net FROM run_total;
        ASSERT at_net = p.want, format('%s at net: %s, expected %s', p.s, at_net, p.want);
        ASSERT at_net = (SELECT t FROM ledger_period WHERE s = p.sd), format('%s: not the ledger''s', p.s);
        FOR bad IN SELECT * FROM run_accounts
                    WHERE beginning + billed + paid + adjusted <> balance LOOP
            RAISE EXCEPTION '% account does not roll forward: %', p.s, bad;
        END LOOP;

        PERFORM reports.sp_billing_repagingrecompute(p.s, p.e, 'P');
        CREATE TEMP TABLE pn ON COMMIT DROP AS SELECT * FROM run_accounts;
        PERFORM reports.sp_billing_repagingrecompute(p.s, p.e, 'N');
        INSERT INTO pn SELECT * FROM run_accounts;
        ASSERT (SELECT format('%s %s %s %s %s', sum(beginning), sum(billed), sum(paid), sum(adjusted),
                              sum(balance)) FROM pn) = at_net, format('%s: P and N are not A', p.s);
        FOR bad IN SELECT * FROM pn WHERE beginning + billed + paid + adjusted <> balance
                                       OR (balance_kind = 'P' AND balance < 0)
                                       OR (balance_kind = 'N' AND balance >= 0) LOOP
            RAISE EXCEPTION '% account in the wrong run or not rolling forward: %', p.s, bad;
        END LOOP;
        DROP TABLE pn;
    END LOOP;
    -- The classification still counts the accounts that owe something.
    PERFORM reports.sp_billing_repagingrecompute('03/01/2012', '03/31/2012', 'A');
    ASSERT (SELECT sum(accounts) FROM reports.vw_aging_classification
             WHERE end_date = '2012-03-31' AND is_latest) = 6, 'settled accounts counted';
END
$$;

-- G/L: the control account's lines of each receivable account net to the
-- account's movement in the receivable ledger; both sides of the postings
-- together always net to zero, so they say nothing.
DO $$
DECLARE
    bad record;
BEGIN
    FOR bad IN
        WITH gl AS (SELECT account_no, sum(debit) - sum(credit) AS net FROM reports.vw_gl_entries
                     WHERE entry_date BETWEEN '2012-03-01' AND '2012-03-31' AND ledger = 'A' AND ar_control
                     GROUP BY account_no),
             ar AS (SELECT a.account_no, sum(l.amount) AS net FROM billing.ar_ledger l
                      JOIN billing.bills b USING (bill_id) JOIN billing.accounts a USING (account_id)
                     WHERE l.entry_date BETWEEN '2012-03-01' AND '2012-03-31' GROUP BY a.account_no)
        SELECT * FROM gl FULL JOIN ar USING (account_no) WHERE gl.net IS DISTINCT FROM ar.net LOOP
        RAISE EXCEPTION 'G/L net differs from the account''s movement: %', bad;
    END LOOP;
    ASSERT (SELECT sum(debit) - sum(credit) FROM reports.vw_gl_entries
             WHERE entry_date BETWEEN '2012-03-01' AND '2012-03-31' AND account_no = 'C-001' AND ar_control)
         = 32370.00;
END
$$;
-- Cases: a stay whose charge was cancelled (A-0006's appendectomy under
-- D03, charged and reversed on 03/31) is no case, and its surgeon has no
-- line; the corrected urinalysis of A-0001 is still one case.  The cases
-- of each code are the stays with a charge of it that stands, counted from
-- the charges apart from the procedure.  A-0001's appendectomy gets an
-- assistant's fee under D02: still one case, counted under D01, so the
-- surgeons' totals are the procedures'.
RESET ROLE;
INSERT INTO billing.charges (business_date, posted_at, patient_type, patient_id, admission_id, bill_id,
        account_id, dept_code, revenue_code, doctor_id, quantity, hospital_fee, professional_fee, entered_by)
VALUES ('2012-03-12', '2012-03-12 13:05', 'I', 1, 1, 1, 10, 'OR', 'OR001', 2, 0, 0, 1000, 'NURSE B');
SET ROLE tester;
SELECT reports.sp_rep_monthlyrecompute('03/01/2012', '03/31/2012', c, 'N') FROM unnest(ARRAY['OR', 'LB']) c;
DO $$
DECLARE
    bad record;
BEGIN
    FOR bad IN
        WITH standing AS (
            SELECT c.dept_code, c.patient_type, c.revenue_code,
                   count(DISTINCT coalesce(c.admission_id, -c.visit_id)) AS cases
              FROM billing.charges c
             WHERE c.business_date BETWEEN '2012-03-01' AND '2012-03-31' AND c.dept_code IN ('OR', 'LB')
               AND c.reverses_charge_id IS NULL
               AND NOT EXISTS (SELECT 1 FROM billing.charges x WHERE x.reverses_charge_id = c.charge_id)
             GROUP BY 1, 2, 3)
        SELECT s.*, m.patients FROM standing s
          FULL JOIN reports.tbrepmonthly m
            ON (m.dept_code, m.patient_type, m.revenue_code) = (s.dept_code, s.patient_type, s.revenue_code)
         WHERE s.cases IS DISTINCT FROM m.patients LOOP
        RAISE EXCEPTION 'cases differ from the standing charges: %', bad;
    END LOOP;
    ASSERT (SELECT string_agg(format('%s:%s:%s:%s', doctor_code, cases, quantity, professional_fee), ','
                              ORDER BY doctor_code)
              FROM reports.tbrepmonthlydoctors WHERE dept_code = 'OR')
         = 'D01:1:1.00:5000.00,D02:0:0.00:1000.00';
    ASSERT (SELECT format('%s %s %s %s', sum(cases), sum(quantity), sum(hospital_fee), sum(professional_fee))
              FROM reports.tbrepmonthlydoctors WHERE dept_code = 'OR')
         = (SELECT format('%s %s %s %s', sum(patients), sum(quantity), sum(hospital_fee), sum(professional_fee))
              FROM reports.tbrepmonthly WHERE dept_code = 'OR'), 'surgeons and procedures differ';
END
$$;

-- The year-end summary of a February run stops at 02/29, its as-of date:
-- March's charges are not in it.
SELECT reports.sp_rep_monthlyrecompute('02/01/2012', '02/29/2012', 'LB', 'N');
DO $$ BEGIN
    ASSERT (SELECT format('%s %s %s', sum(a02), sum(a03), sum(hospital_fee)) FROM reports.tbrepyearend
             WHERE report_year = 2012 AND dept_code = 'LB' AND as_of = '2012-02-29') = '370.00 0.00 370.00',
        (SELECT format('%s %s %s', sum(a02), sum(a03), sum(hospital_fee)) FROM reports.tbrepyearend
          WHERE report_year = 2012 AND dept_code = 'LB' AND as_of = '2012-02-29');
END $$;

RESET ROLE;
ROLLBACK;
