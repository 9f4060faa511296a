-- The daily audit summary by A/R shows the detailed audit trail's figures
-- account by account: each account's charges entered and its net change in
-- receivables, and in total the day's charges and the receivable ledger's
-- movement.  Both templates' own queries are run as the program runs them.
\set QUIET on
\set ON_ERROR_STOP on
\set template DailyAuditSummaryByAR.rpt
\ir template_query.psql
\set summary_query :template_query
\set template DailyAuditTrail.rpt
\ir template_query.psql
\set detail_query :template_query
BEGIN;
CREATE TEMP VIEW t AS SELECT * FROM reports.vw_audit_trail;
CREATE TEMP TABLE shown (day date, patient_type text, source text, account text, part text,
                         entries bigint, hospital numeric, professional numeric, amount numeric);
CREATE TEMP TABLE summary_query AS SELECT :'summary_query'::text AS q;
CREATE TEMP TABLE detail_query AS SELECT :'detail_query'::text AS q;

DO $$
DECLARE
    d date;
    pt text;
    params jsonb;
BEGIN
    FOR d, pt IN SELECT x.day, y.pt FROM (VALUES (date '2012-03-15'), ('2012-03-16')) x(day),
                                         (VALUES ('A'), ('I'), ('O')) y(pt) LOOP
        params := jsonb_build_object('ReportDate', d::text, 'PatientType', pt);
        -- the summary: charges and ledger per account as its lines and
        -- account totals show them
        EXECUTE format($q$
            INSERT INTO shown
            SELECT %L, %L, 'summary', split_part(s.account, '  ', 2), p.part,
                   sum(p.entries), sum(p.hospital), sum(p.professional), sum(p.amount)
              FROM (%s) s
             CROSS JOIN LATERAL (VALUES ('charges', s.charge_entries, s.charge_hospital, s.charge_professional, s.charge_amount),
                                        ('ledger', s.ledger_entries, s.ledger_hospital, s.ledger_professional, s.ledger_amount))
                   p(part, entries, hospital, professional, amount)
             GROUP BY 4, 5
            -- as the totals of the report sum them: over every line
            HAVING count(p.entries) + count(p.hospital) + count(p.professional) + count(p.amount) > 0$q$, d, pt, pg_temp.bind_template((SELECT q FROM summary_query), params));
        -- the detail: its two sections per account
        EXECUTE format($q$
            INSERT INTO shown
            SELECT %L, %L, 'detail', r.account_name, CASE r.section WHEN 1 THEN 'charges' ELSE 'ledger' END,
                   count(*), sum(r.hospital_amount), sum(r.professional_amount), sum(r.amount)
              FROM (%s) r
             GROUP BY 4, 5$q$, d, pt, pg_temp.bind_template((SELECT q FROM detail_query), params));
    END LOOP;
END
$$;

DO $$
DECLARE
    r record;
BEGIN
    ASSERT (SELECT count(*) FROM shown WHERE source = 'summary' AND part = 'ledger') > 0, 'no ledger rows shown';
    FOR r IN (SELECT day, patient_type, account, part, entries, hospital, professional, amount FROM shown WHERE source = 'summary'
              EXCEPT SELECT day, patient_type, account, part, entries, hospital, professional, amount FROM shown WHERE source = 'detail')
             UNION ALL
             (SELECT day, patient_type, account, part, entries, hospital, professional, amount FROM shown WHERE source = 'detail'
              EXCEPT SELECT day, patient_type, account, part, entries, hospital, professional, amount FROM shown WHERE source = 'summary') LOOP
        RAISE EXCEPTION 'the summary by A/R and the detail differ on %, type %, %, %: % entries % / % / %',
            r.day, r.patient_type, r.account, r.part, r.entries, r.hospital, r.professional, r.amount;
    END LOOP;
    -- The totals are the day's charges and the receivable ledger's movement.
    FOR r IN SELECT s.day, s.patient_type, s.part, s.amount, x.amount AS books
               FROM (SELECT day, patient_type, part, sum(amount) AS amount FROM shown
                      WHERE source = 'summary' GROUP BY 1, 2, 3) s
               JOIN ((SELECT c.business_date AS day, pt.pt AS patient_type, 'charges' AS part,
                             sum(c.hospital_fee + c.professional_fee) AS amount
                        FROM billing.charges c, (VALUES ('A'), ('I'), ('O')) pt(pt)
                       WHERE c.patient_type = pt.pt OR pt.pt = 'A' GROUP BY 1, 2)
                     UNION ALL
                     (SELECT l.entry_date, pt.pt, 'ledger', sum(l.amount)
                        FROM billing.ar_ledger l JOIN billing.bills b ON b.bill_id = l.bill_id,
                             (VALUES ('A'), ('I'), ('O')) pt(pt)
                       WHERE CASE WHEN b.admission_id IS NOT NULL THEN 'I' WHEN b.visit_id IS NOT NULL THEN 'O' END = pt.pt
                          OR pt.pt = 'A' GROUP BY 1, 2)) x USING (day, patient_type, part)
              WHERE s.amount IS DISTINCT FROM x.amount LOOP
        RAISE EXCEPTION 'the summary by A/R shows % of % for % (type %), the books %',
            r.amount, r.part, r.day, r.patient_type, r.books;
    END LOOP;
END
$$;
ROLLBACK;
