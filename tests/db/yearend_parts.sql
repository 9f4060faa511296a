-- A monthly run recomputes only its own month of the year-end summary, and
-- any month whose charges changed since; the summary always equals the year
-- computed from the charges the long way, for a department (flag N) and a
-- revenue group (flag Y), after back-dated charges and a regrouped code.
\set QUIET on
\set ON_ERROR_STOP on
SELECT current_database() AS home \gset
DROP DATABASE IF EXISTS pelmar_yearend_check;
CREATE DATABASE pelmar_yearend_check;
\c pelmar_yearend_check
\o /dev/null
\ir schema.psql
\set scale 0.03
\set months 12
\set history_end 2012-12-31
\ir ../../db/demo/generate.sql
\o
\timing off
\o /dev/null

-- Rows of the year-end summary that differ from the year read whole from the
-- charges, January to the last run's end date.
CREATE FUNCTION pg_temp.differ(code text, flag char, through date) RETURNS bigint LANGUAGE sql AS $$
    WITH kept AS (
        SELECT y.revenue_code, v.mon, v.q, v.a FROM reports.tbrepyearend y
         CROSS JOIN LATERAL (VALUES (1, q01, a01), (2, q02, a02), (3, q03, a03), (4, q04, a04),
                                    (5, q05, a05), (6, q06, a06), (7, q07, a07), (8, q08, a08),
                                    (9, q09, a09), (10, q10, a10), (11, q11, a11), (12, q12, a12),
                                    (0, quantity, hospital_fee), (-1, 0, professional_fee)) v(mon, q, a)
         WHERE y.report_year = 2012 AND y.dept_code = code AND y.option_flag = flag AND y.as_of = through
           AND (v.q <> 0 OR v.a <> 0)),
    whole AS (
        SELECT revenue_code, mon, sum(quantity) AS q, sum(hospital_fee) AS a
          FROM reports.department_year(code, flag, 2012, through) GROUP BY GROUPING SETS ((revenue_code, mon), (revenue_code))
        UNION ALL
        SELECT revenue_code, -1, 0, sum(professional_fee) FROM reports.department_year(code, flag, 2012, through) GROUP BY revenue_code),
    w AS (SELECT revenue_code, coalesce(mon, 0) AS mon, q, a FROM whole WHERE q <> 0 OR a <> 0)
    SELECT count(*) FROM ((SELECT * FROM kept EXCEPT ALL SELECT * FROM w)
                          UNION ALL (SELECT * FROM w EXCEPT ALL SELECT * FROM kept)) x
$$;
-- The months whose part a statement recomputed.
CREATE TEMP TABLE before_run (dept_code text, option_flag char, mon int, snap text);
CREATE FUNCTION pg_temp.remember() RETURNS void LANGUAGE sql AS $$
    DELETE FROM before_run;
    INSERT INTO before_run SELECT dept_code, option_flag, mon, snap::text FROM reports.yearend_part_state
     WHERE report_year = 2012;
$$;
CREATE FUNCTION pg_temp.recomputed(code text, flag char) RETURNS text LANGUAGE sql AS $$
    SELECT coalesce(string_agg(s.mon::text, ',' ORDER BY s.mon), '')
      FROM reports.yearend_part_state s
      LEFT JOIN before_run b USING (dept_code, option_flag, mon)
     WHERE s.report_year = 2012 AND s.dept_code = code AND s.option_flag = flag
       AND b.snap IS DISTINCT FROM s.snap::text
$$;
-- A charge like the first of the department, on another day and revenue code.
CREATE FUNCTION pg_temp.charge(dept text, code text, day date, fee numeric) RETURNS void LANGUAGE sql AS $$
    INSERT INTO billing.charges (charge_id, business_date, posted_at, patient_type, patient_id,
           admission_id, visit_id, account_id, dept_code, revenue_code, quantity, hospital_fee)
    SELECT (SELECT max(charge_id) + 1 FROM billing.charges), day, now(), c.patient_type, c.patient_id,
           c.admission_id, c.visit_id, c.account_id, dept, code, 1, fee
      FROM billing.charges c ORDER BY c.charge_id LIMIT 1
$$;

SELECT pg_temp.remember();
SELECT reports.sp_rep_monthlyrecompute('06/01/2012', '06/30/2012', 'LB', 'N');
DO $$ BEGIN
    ASSERT pg_temp.recomputed('LB', 'N') = '1,2,3,4,5,6,7,8,9,10,11,12', 'first run: ' || pg_temp.recomputed('LB', 'N');
    ASSERT pg_temp.differ('LB', 'N', '2012-06-30') = 0, 'first run differs';
    ASSERT (SELECT count(*) FROM reports.tbrepyearend WHERE dept_code = 'LB') > 0;
END $$;

SELECT pg_temp.remember();
SELECT reports.sp_rep_monthlyrecompute('07/01/2012', '07/31/2012', 'LB', 'N');
DO $$ BEGIN
    ASSERT pg_temp.recomputed('LB', 'N') = '7', 'July run recomputed ' || pg_temp.recomputed('LB', 'N');
    ASSERT pg_temp.differ('LB', 'N', '2012-07-31') = 0, 'July run differs';
END $$;

-- A charge posted now, dated in March: the next run takes March again.
SELECT pg_temp.charge('LB', (SELECT min(revenue_code) FROM billing.revenue_codes WHERE dept_code = 'LB'),
                      '2012-03-10', 1000);
SELECT pg_temp.remember();
SELECT reports.sp_rep_monthlyrecompute('08/01/2012', '08/31/2012', 'LB', 'N');
DO $$ BEGIN
    ASSERT pg_temp.recomputed('LB', 'N') = '3,8', 'after a March charge: ' || pg_temp.recomputed('LB', 'N');
    ASSERT pg_temp.differ('LB', 'N', '2012-08-31') = 0, 'after a March charge the summary differs';
END $$;

-- A period that ends inside a month: its month is read through that day.
SELECT reports.sp_rep_monthlyrecompute('09/01/2012', '09/15/2012', 'LB', 'N');
DO $$ BEGIN
    ASSERT pg_temp.differ('LB', 'N', '2012-09-15') = 0, 'a run to 09/15 differs';
END $$;

-- A revenue group: a grouped code charged in another department counts.
SELECT reports.sp_rep_monthlyrecompute('06/01/2012', '06/30/2012', 'AP', 'Y');
DO $$ BEGIN ASSERT pg_temp.differ('AP', 'Y', '2012-06-30') = 0, 'AP Y differs'; END $$;
SELECT pg_temp.charge(r.dept_code, r.revenue_code, '2012-02-14', 777)
  FROM billing.revenue_codes r WHERE r.report_group = 'AP' AND r.dept_code <> 'AP'
 ORDER BY r.revenue_code LIMIT 1;
SELECT pg_temp.remember();
SELECT reports.sp_rep_monthlyrecompute('09/01/2012', '09/30/2012', 'AP', 'Y');
DO $$ BEGIN
    ASSERT pg_temp.recomputed('AP', 'Y') = '2,9', 'after a grouped charge: ' || pg_temp.recomputed('AP', 'Y');
    ASSERT pg_temp.differ('AP', 'Y', '2012-09-30') = 0, 'after a grouped charge AP Y differs';
END $$;

-- Regrouping a code changes what flag Y takes: every month again.
UPDATE billing.revenue_codes SET report_group = 'AP'
 WHERE revenue_code = (SELECT min(revenue_code) FROM billing.revenue_codes WHERE dept_code = 'LB');
SELECT pg_temp.remember();
SELECT reports.sp_rep_monthlyrecompute('09/01/2012', '09/30/2012', 'AP', 'Y');
DO $$ BEGIN
    ASSERT pg_temp.recomputed('AP', 'Y') = '1,2,3,4,5,6,7,8,9,10,11,12', 'after regrouping: ' || pg_temp.recomputed('AP', 'Y');
    ASSERT pg_temp.differ('AP', 'Y', '2012-09-30') = 0, 'after regrouping AP Y differs';
END $$;

\c :home
DROP DATABASE pelmar_yearend_check;
